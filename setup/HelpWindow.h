#pragma once
// The help window: a fixed Finnish help text over a tiled background picture, closed only by
// its "Sulje" button. Made hidden with the setup dialog and shown modally from it as often
// as asked.

#include <QDialog>

class QLabel;
class QPushButton;

// The window's controls, owned by Qt's parent chain.
struct THelpWindowUi {
    QLabel* helpText = nullptr;
    QPushButton* closeButton = nullptr;
};

class THelpWindow : public QDialog {
public:
    static constexpr int ClientWidth = 428;
    static constexpr int ClientHeight = 419;

    explicit THelpWindow(QWidget* Parent = nullptr);

    // Shows the window and returns when "Sulje" has hidden it.
    int ShowModal();

    // The help text as stored: the lines joined by CR LF.
    static const QString& HelpText();

    // The window's controls.
    const THelpWindowUi& Ui() const { return m_ui; }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;

private:
    THelpWindowUi m_ui;
    bool m_closing = false;
};
