#pragma once
// Puts a control at its dialog-unit place and gives it its control number as object name.
#include <QWidget>

#include "ui/common/control_id.h"
#include "ui/common/dialog_units.h"

namespace qtxfs::ui {

template <typename Control>
Control* Place(Control* control, const DialogUnits& units, ControlId id, int x, int y, int width, int height) {
    control->setObjectName(id.Name());
    control->setGeometry(units.Rect(x, y, width, height));
    return control;
}

}  // namespace qtxfs::ui
