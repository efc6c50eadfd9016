/*
 * Builds the modal help window: a tiled background, the Finnish help text over it and one button,
 * at fixed places in the client area. The text is joined once, with CR LF between its lines, and
 * the constructor turns that into plain LF for the label. The button raises FClosing around
 * accept(), while closeEvent refuses requests that come with the flag down and reject does
 * nothing.
 */
#include "setup/aboutp.h"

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
        // Loaded at the first paint and then kept, since a QPixmap can be made only once the GUI
        // application exists.
        static const QPixmap Tile(QStringLiteral(":/tuikelo/ohjetausta.png"));
        QPainter(this).drawTiledPixmap(rect(), Tile);
    }
};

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
    // The break goes between lines and not after the last: "a" and "b" give "a", CR LF, "b".
    return Text.join(QStringLiteral("\r\n"));
}

} // namespace

const QString& TForm2::HelpText() {
    static const QString Text = MakeHelpText();
    return Text;
}

TForm2::TForm2(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("Form2"));
    setModal(true);
    setFont(DialogFont(11));
    QWidget* Client =
        MakeCaptionedWindow(this, QStringLiteral("Tuikelo 1.0 - Ohje"), ClientWidth, ClientHeight);
    // Siblings stack in the order they are made, so the background must come before the label and
    // the button to lie under them.
    auto* Background = new TTiledBackground(Client);
    Background->setGeometry(0, 0, ClientWidth, ClientHeight);

    Label1 = new QLabel(Client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(0, 0, ClientWidth, ClientHeight);
    Label1->setFont(DialogFont(11, true));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setForegroundRole(QPalette::WindowText);
    // Shown as lines; a label would draw the CR of each CR LF as a glyph.
    Label1->setText(QString(HelpText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    Sulje = new QPushButton(QStringLiteral("Sulje"), Client);
    Sulje->setObjectName(QStringLiteral("Sulje"));
    Sulje->setGeometry(176, 384, 80, 21);
    Sulje->setFont(DialogFont(11, true));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // this one and close the help.
    Sulje->setAutoDefault(false);
    connect(Sulje, &QPushButton::clicked, this, [this] {
        FClosing = true;
        accept();
        FClosing = false;
    });
}

// Blocks in a nested event loop, which the button's accept() ends with QDialog::Accepted.
int TForm2::ShowModal() {
    CenterOnScreen(this);
    return exec();
}

void TForm2::closeEvent(QCloseEvent* Event) {
    // Only "Sulje" closes the window; a close request of the window manager is refused.
    if (!FClosing) Event->ignore();
}

// Calling the base version here would hide the dialog and end exec() with Rejected.
void TForm2::reject() {
    // Escape does not close it either.
}
