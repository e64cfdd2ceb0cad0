#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QProgressDialog>

namespace quelvar::forms {

// The progress window component: a small tool window with a text above a progress bar, shown without
// modality. Its window is created afresh by every Show and destroyed by Close.
class TProgressDialog : public QObject {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    explicit TProgressDialog(QObject* owner = nullptr);
    ~TProgressDialog() override;

    QString Caption() const { return settings_.caption; }
    void SetCaption(const QString& caption);
    QString Text() const { return settings_.text; }
    void SetText(const QString& text);
    bool ShowCancel() const { return showCancel_; }
    void SetShowCancel(bool on) { showCancel_ = on; }
    bool CenterOnDesktop() const { return center_; }
    void SetCenterOnDesktop(bool on) { center_ = on; }
    int Min() const { return settings_.min; }
    void SetMin(int value);
    int Max() const { return settings_.max; }
    void SetMax(int value);
    int Position() const { return settings_.position; }
    void SetPosition(int value);

    void Show();
    // Destroys the window; caption, text, minimum, maximum and position return to their values at Show.
    void Close();

    // The window while shown, else nullptr.
    // Our own additions.
    QProgressDialog* window() const { return window_; }

private:
    struct Settings {
        QString caption;
        QString text;
        int min = 0;
        int max = 100;
        int position = 0;
    };
    Settings settings_;
    Settings atShow_;
    bool showCancel_ = false;
    bool center_ = true;
    qint64 shownPosition_ = 0;
    QPointer<QProgressDialog> window_;
};

} // namespace quelvar::forms
