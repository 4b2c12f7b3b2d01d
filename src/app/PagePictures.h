#pragma once

#include <QIcon>

// Pictures of the page buttons. Each comes from the resources when it is there
// and is drawn here otherwise, so a missing file never leaves a button blank.
namespace PagePictures {
QIcon add(); // :/images/add.png — a green circle with a white plus
QIcon remove(); // :/images/delete.png — a red cross
QIcon requisitesAdd(); // :/images/requisites_add.png — a document with a green plus
} // namespace PagePictures
