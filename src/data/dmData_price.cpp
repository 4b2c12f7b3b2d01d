#include "dmData.h"

#include "AppError.h"

// Placeholder until the price import lands.
void TmData::LoadPriceList() { throw AppError(QStringLiteral("not implemented")); }
