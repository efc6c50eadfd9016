/*
 * Shows a fixed help text on a tiled background in a modal dialog that ends only through its own
 * button. The constructor builds the text and controls inside the client area from
 * MakeCaptionedWindow, and ShowModal centres the window and runs it. The m_closing flag links the
 * button with closeEvent: close events are refused unless the button's handler has raised it. The
 * empty reject() shuts the remaining way out.
 */
#include "setup/HelpWindow.h"

#include "setup/CaptionBar.h"
#include "setup/Fonts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// The client area with the help background repeated over it.
class TTiledBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // Loaded at the first paint and then kept for later ones; a QPixmap cannot be created
        // before the application object exists.
        static const QPixmap Tile(QStringLiteral(":/tuikelo/ohjetausta.png"));
        QPainter(this).drawTiledPixmap(rect(), Tile);
    }
};

// Decodes the lines as UTF-8, which the Finnish letters need, and joins them with CR LF between
// lines but none after the last. The leading blanks of the title line are part of the layout.
QString MakeHelpText() {
    const char* const Lines[] = {
        "                                  T U I K E L O  1.0",
        "",
        "Ohjelma näyttää kuvia joko yksi kerrallaan tai kierrättäen siten että uusi",
        "kuva ilmestyy keskelle ja kiertää sen jälkeen joka kulman kautta.",
        "Isotkin kuvat näkyvät kokonaisina.",
        "Kuvavirran voi pysäyttää ja käynnistää pause-napilla.",
        "Kuvien järjestyksen voi määrätä itse, arpoa joka kerta automaattisesti tai",
        "arpoa halutessaan.",
        "Resoluution voi vaihtaa ohjelman kulun ajaksi.",
        "Taustavärin voi valita.",
        "Taustalla voi soittaa wav -tiedostoa.",
        "",
        "KOKEILE : rastitettuja kuvia ei näytetä.",
        "MUSIIKKILISTA : ensimmäinen listalla valitaan. Rasteilla ei ole vaikutusta.",
        "LISTAAN LISÄÄMINEN : voi valita monta kerralla.",
        "LISTALTA POISTAMINEN : delete tai Poista-nappi",
        "",
        "KOKONAISEN KYMMENIEN MEGOJEN KAPPALEEN SOITTAMINEN",
        "TAUSTALLA EI ONNISTU !  Ohjelma saattaa juuttua. 5 Mt vielä onnistuu.  ",
        "Kokeiltu : AMD-K6-2-333, 32Mt, Trio 1 Mt. ",
        "",
        "OHJELMA EI OSAA NÄYTTÄÄ KAIKKIEN KUVATIEDOSTOJEN  JOKA-",
        "IKISTÄ ALATYYPPIÄ, SAMOIN SE ON TARKKA TIEDOSTOJEN KUNNON",
        "KANSSA : VAHINGOITTUNEET TIEDOSTOT ANTAVAT VIRHEILMOITUK-",
        "SEN JA OHJELMA PYSÄHTYY.",
        "                                                          ",
    };
    QStringList Text;
    for (const char* Line : Lines) Text << QString::fromUtf8(Line);
    return Text.join(QStringLiteral("\r\n"));
}

} // namespace

const QString& THelpWindow::HelpText() {
    // Built at the first call and kept until the process ends, so the returned reference stays
    // valid. The constructor works on a copy, since its replace would otherwise change the shared
    // text.
    static const QString Text = MakeHelpText();
    return Text;
}

THelpWindow::THelpWindow(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("HelpWindow"));
    setModal(true);
    setFont(DialogFont(11));
    QWidget* Client =
        MakeCaptionedWindow(this, QStringLiteral("Tuikelo 1.0 - Ohje"), ClientWidth, ClientHeight);
    // Created before the label and the button, because later siblings are stacked on top; the
    // label covers the same area and lets the tiles show through.
    auto* Background = new TTiledBackground(Client);
    Background->setGeometry(0, 0, ClientWidth, ClientHeight);

    m_ui.helpText = new QLabel(Client);
    m_ui.helpText->setObjectName(QStringLiteral("Label1"));
    m_ui.helpText->setGeometry(0, 0, ClientWidth, ClientHeight);
    m_ui.helpText->setFont(DialogFont(11, true));
    // Plain text keeps the runs of blanks and the line breaks, which rich text would fold
    // together.
    m_ui.helpText->setTextFormat(Qt::PlainText);
    m_ui.helpText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ui.helpText->setForegroundRole(QPalette::WindowText);
    // Shown as lines; a label would draw the CR of each CR LF as a glyph.
    m_ui.helpText->setText(
        QString(HelpText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    m_ui.closeButton = new QPushButton(QStringLiteral("Sulje"), Client);
    m_ui.closeButton->setObjectName(QStringLiteral("Sulje"));
    m_ui.closeButton->setGeometry(176, 384, 80, 21);
    m_ui.closeButton->setFont(DialogFont(11, true));
    // A QPushButton in a dialog is an auto-default button unless told otherwise, and Enter would
    // then press it.
    m_ui.closeButton->setAutoDefault(false);
    connect(m_ui.closeButton, &QPushButton::clicked, this, [this] {
        // Raised only around accept(), so that a close event sent while the dialog ends is let
        // through. Lowering it again restores the refusal for the next time the same window is
        // shown.
        m_closing = true;
        accept();
        m_closing = false;
    });
}

int THelpWindow::ShowModal() {
    // Centred at each showing, so a window dragged away earlier opens in the middle again. exec()
    // blocks until the button's accept() ends it, which makes the result QDialog::Accepted.
    CenterOnScreen(this);
    return exec();
}

void THelpWindow::closeEvent(QCloseEvent* Event) {
    // Only "Sulje" closes the window; a close request of the window manager is refused.
    if (!m_closing) Event->ignore();
}

// QDialog turns Escape into a call of reject(), whose base version would end exec(). Code calling
// reject() on this window gets no effect either; accept() is the way to end it.
void THelpWindow::reject() {
    // Escape does not close it either.
}
