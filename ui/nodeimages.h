#pragma once

// The images of the tree nodes: a class image found along the class chain ("ZAV_" and the class
// name without its first letter), the open overlay ("ZAV_ACTIVE") and the edit-state badges,
// composed into one icon per combination; and the font that marks pending edits.

#include "framework/objectstates.h"

#include <QFont>
#include <QIcon>
#include <QString>

class TExploreObject;

// The state image index of an object: 0 none; 1 to 3 changed, new or deleted with a check
// pending or failed; 4 to 6 the same without.
int StateImageIndex(const TExploreObject *object);
// 0 (the open overlay) when the object can open and is open, otherwise -1.
int OverlayIndex(const TExploreObject *object);
// The resource base name of the object's class image ("zav_db"), empty when no class has one.
QString ClassImageName(const TExploreObject *object);
// The node's icon: class image, open overlay and state badge; small (16 px) or large (32 px).
QIcon NodeIcon(const TExploreObject *object, bool large = false);
// A tool bar image by name ("tool_apply").
QIcon ToolIcon(const QString &name);
// The font of a node whose edit state is modified, new or deleted.
QFont EditStateFont(TEditState editState);
// What the image says, for screen readers: "open", "modified", "new", "deleted".
QString NodeStateText(const TExploreObject *object);
