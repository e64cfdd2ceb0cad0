#pragma once

#include <QObject>
#include <QString>

namespace quelvar::forms {

// The save-file dialog component.
class TSaveDialog : public QObject {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    explicit TSaveDialog(QObject* owner = nullptr) : QObject(owner) {}

    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }
    // Pairs of description and pattern separated by '|', as in "Arquivos Excel (*.xls)|*.xls".
    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter) { filter_ = filter; }
    // Given to a name typed without an extension while the first type is chosen; another type chosen gives
    // its own extension.
    QString DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const QString& ext) { defaultExt_ = ext; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    bool OverwritePrompt() const { return overwritePrompt_; }
    void SetOverwritePrompt(bool on) { overwritePrompt_ = on; }

    // Runs the dialog modally; true when the user chose a file, which is then in FileName.
    bool Execute();

    // The Qt name filters of a filter text.
    // Our own additions.
    static QStringList nameFilters(const QString& filter);
    // The extension a name filter's first pattern gives ("Planilhas (*.xlsx)": "xlsx"); empty for "*" or
    // "*.*".
    static QString filterExtension(const QString& nameFilter);

private:
    QString title_;
    QString filter_;
    QString defaultExt_;
    QString fileName_;
    bool overwritePrompt_ = false;
};

} // namespace quelvar::forms
