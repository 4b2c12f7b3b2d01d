#pragma once

#include <QString>

class QWidget;

// Builds, shows modally and frees the update offer dialog; returns its answer:
// 7 ("no": the decline button or the countdown), 2 ("cancel": "Открыть сайт" or
// the close box). Returns 7 without showing anything when `dlLink` is empty.
int ShowUpdateConfirm(const QString &version, const QString &dlLink, const QString &about, const QString &aboutUrl);
