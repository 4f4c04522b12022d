/*
 * Builds an alert from its resource, shows it and returns the 1-based number of the button chosen.
 * ParamText stores four texts that stay until its next call; Load parses the resource and puts
 * them in, and Run either shows a message box or, with a test responder set, records the alert and
 * asks the responder. ParamText must therefore come before the alert that uses its texts.
 */
#include "platform/framework/UModalAlerts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <string>

#include "platform/framework/LException.h"
#include "platform/framework/LString.h"
#include "platform/framework/UEventLoop.h"
#include "platform/framework/UResources.h"

namespace {

std::string gParams[4];

std::function<int16_t(const UModalAlerts::AlertRecord&)>& Responder() {
    static std::function<int16_t(const UModalAlerts::AlertRecord&)> responder;
    return responder;
}

std::vector<UModalAlerts::AlertRecord>& Recorded() {
    static std::vector<UModalAlerts::AlertRecord> list;
    return list;
}

QString Unquote(const QString& s) {
    QString t = s.trimmed();
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (t.size() >= 2 && t.startsWith('"') && t.endsWith('"')) t = t.mid(1, t.size() - 2);
    return t.replace("\\r", "\n").replace("\\n", "\n").replace("\\\"", "\"");
}

UModalAlerts::AlertRecord Load(ResIDT id, UModalAlerts::Kind kind) {
    auto text = UResources::Get("ALRT", id);
    if (!text) Throw_(err_NilPointer);
    UModalAlerts::AlertRecord alert;
    alert.alertID = id;
    alert.kind = kind;
    for (const QString& line : QString::fromUtf8(*text).split('\n')) {
        QString l = line.trimmed();
        if (l.startsWith("text "))
            alert.text = Unquote(l.mid(5));
        else if (l.startsWith("button "))
            alert.buttons << Unquote(l.mid(7));
    }
    // Run takes the first and last button without checking, so the list must not be empty.
    if (alert.buttons.isEmpty()) alert.buttons << "OK";
    // Parameter texts are put in one pass, so a ^1 inside ^0 stays as it is.
    static const QRegularExpression param(R"(\^([0-3]))");
    QString result;
    // Marks the end of the last marker handled. In "Copy ^0?" the marker spans 5 to 7, so "Copy "
    // is copied before it and "?" after the loop; without markers the whole text is the tail.
    qsizetype last = 0;
    auto it = param.globalMatch(alert.text);
    while (it.hasNext()) {
        auto m = it.next();
        result += alert.text.mid(last, m.capturedStart() - last);
        // A carriage return breaks the line, as in the platform's alerts.
        result += ToDisplayText(gParams[m.captured(1).toInt()]).replace('\r', '\n');
        last = m.capturedEnd();
    }
    alert.text = result + alert.text.mid(last);
    return alert;
}

int16_t Run(ResIDT id, UModalAlerts::Kind kind) {
    UModalAlerts::AlertRecord alert = Load(id, kind);
    // Loading comes first, so a missing resource raises its exception under test too, and the
    // responder gets the text with its parameters filled in.
    if (Responder()) {
        // Recorded before the responder runs, so the responder already finds this alert in the
        // list.
        Recorded().push_back(alert);
        return Responder()(alert);
    }
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.text);
    box.setIcon(kind == UModalAlerts::Kind::Note      ? QMessageBox::Information
                : kind == UModalAlerts::Kind::Caution ? QMessageBox::Warning
                                                      : QMessageBox::Critical);
    std::vector<QPushButton*> buttons;
    for (const QString& b : alert.buttons) buttons.push_back(box.addButton(b, QMessageBox::ActionRole));
    box.setDefaultButton(buttons.front());
    // With a single button, the same one is both the default and the answer to Escape.
    box.setEscapeButton(buttons.back());
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return int16_t(i + 1);
    }
    // A close that matches none of the buttons counts as the last one.
    return int16_t(buttons.size());
}

}  // namespace

void ParamText(ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2, ConstStringPtr p3) {
    ConstStringPtr p[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) gParams[i] = PStringView(p[i]);
}

namespace UModalAlerts {

int16_t Alert(ResIDT alertID) { return Run(alertID, Kind::Note); }
int16_t CautionAlert(ResIDT alertID) { return Run(alertID, Kind::Caution); }
int16_t NoteAlert(ResIDT alertID) { return Run(alertID, Kind::Note); }
int16_t StopAlert(ResIDT alertID) { return Run(alertID, Kind::Stop); }

void SetTestResponder(std::function<int16_t(const AlertRecord&)> responder) { Responder() = std::move(responder); }
// Refers to the live list, which later alerts extend and ClearRecordedAlerts empties.
const std::vector<AlertRecord>& RecordedAlerts() { return Recorded(); }
void ClearRecordedAlerts() { Recorded().clear(); }

}  // namespace UModalAlerts
