#pragma once

#include <QString>

// Checks of the requisites as typed. They only advise: the dialog marks a field at fault
// and asks before saving, and a card is stored as typed whatever they say. An empty field
// is always fine. Each returns the reason shown beside the field, or an empty string.
namespace RequisitesCheck {

// A taxpayer number: 10 digits (an organisation) or 12 (a person), the last one or two
// being check digits over the others.
QString innProblem(const QString &inn);

// A registration reason code: 9 characters, digits, where the 5th and 6th may also be
// capital Latin letters.
QString kppProblem(const QString &kpp);

// An e-mail address of the simple form name@domain: one "@" with something on either
// side of it, no spaces.
QString emailProblem(const QString &email);

} // namespace RequisitesCheck
