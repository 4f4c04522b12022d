#pragma once

// Alerts: a message box built from an alert resource ('ALRT'), whose text
// holds ^0 to ^3 for the parameter texts. Resource text:
//   text "^0"
//   button "OK"          # item 1, the default
//   button "Cancel"      # item 2; the last button answers Escape
// The result is the number of the button pressed.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/framework/MacTypes.h"

// Parameter texts of the next alerts; null means empty.
void ParamText(ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2, ConstStringPtr p3);

namespace UModalAlerts {

enum class Kind { Note, Caution, Stop };

struct AlertRecord {
    ResIDT alertID = 0;
    Kind kind = Kind::Note;
    QString text;
    QStringList buttons;
};

// A missing alert resource raises the nil-pointer exception.
int16_t Alert(ResIDT alertID);
int16_t CautionAlert(ResIDT alertID);
int16_t NoteAlert(ResIDT alertID);
int16_t StopAlert(ResIDT alertID);

// Tests answer alerts here: every alert is recorded and answered by the
// function, without a window. An empty function restores the windows.
void SetTestResponder(std::function<int16_t(const AlertRecord&)> responder);
const std::vector<AlertRecord>& RecordedAlerts();
void ClearRecordedAlerts();

}  // namespace UModalAlerts
