/*
 * SaveUserData saves the tables UserTables names to the file GetUserDataFileName gives, passing
 * both to SaveTablesToFile, which throws AppError.
 */
#include "dmData.h"

#include "AppError.h"

// Placeholder until the user data file lands.
void TmData::SaveTablesToFile(const QString &, const QStringList &) { throw AppError(QStringLiteral("not implemented")); }
void TmData::LoadTablesFromFile(const QString &, const QStringList &) { throw AppError(QStringLiteral("not implemented")); }
void TmData::SaveUserData() { SaveTablesToFile(GetUserDataFileName(), UserTables()); }
void TmData::LoadUserData() {}
