#include "frmUpdateConfirm.h"

// Stand-in until the dialog lands.
int ShowUpdateConfirm(const QString &, const QString &, const QString &, const QString &)
{
    return 7;
}
