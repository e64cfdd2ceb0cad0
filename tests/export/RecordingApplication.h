#pragma once

#include "platform/automation/Automation.h"

#include <QStringList>
#include <memory>

using namespace quelvar::automation;

// An automation server that answers every member by handing out further recorders and writes down each
// call, so a test can compare the exact conversation with the spreadsheet application.
class RecordingObject : public IDispatchObject, public EnableDispatchRef<RecordingObject> {
public:
    RecordingObject(QString name, std::shared_ptr<QStringList> log) : name_(std::move(name)), log_(std::move(log)) {}

    QString typeName() const override { return name_; }

    OleVariant invoke(DispatchKind kind, QStringView member, DispatchArgs args, const QVariant& value) override {
        QStringList shown;
        for (const QVariant& a : args) shown << a.toString();
        const QString call = member.toString() + (args.isEmpty() ? QString() : "(" + shown.join(",") + ")");
        switch (kind) {
        case DispatchKind::Put:
            log_->append(name_ + "." + call + " := " + value.toString());
            return {};
        case DispatchKind::Call:
            log_->append(name_ + "." + call + "()");
            return {};
        case DispatchKind::Get:
            log_->append(name_ + "." + call);
            return dispatchVariant(makeDispatch<RecordingObject>(call, log_));
        }
        return {};
    }

private:
    QString name_;
    std::shared_ptr<QStringList> log_;
};
