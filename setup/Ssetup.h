#pragma once
// The setup dialog: the picture and sound lists with the picture preview, the slideshow's
// settings, test runs of the saver, and OK, which saves the settings and both lists.

#include "slideshow/PlayList.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QColorDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;
class TCheckListBox;
class THints;
class TForm2;
class TOpenDialog;
class TPGImage;
class TPGOpenDialog;

// The list entry being dragged.
extern int32_t DragIndex;

// The preview failure message for a picture.
std::string BadPictureMessage(const std::string& Entry);

class TSetup : public QWidget {
public:
    static constexpr int ClientWidth = 629;
    static constexpr int ClientHeight = 426;
    static constexpr uint32_t DialogColor = 16776176; // 0x00FFFBF0

    // Loads both list files where they exist.
    explicit TSetup(QWidget* Parent = nullptr);
    ~TSetup() override;

    // The window "Ohje" shows.
    void SetHelpWindow(TForm2* Help) { FHelp = Help; }

    TCheckListBox* lista;
    TCheckListBox* lista2;
    TPGImage* kuva;
    QToolButton* SpinUp;
    QToolButton* SpinDown;
    QPushButton* valmus;
    QCheckBox* cbnykyres;
    QGroupBox* resbox;
    QRadioButton* b1;
    QRadioButton* b2;
    QRadioButton* b3;
    QRadioButton* b4;
    QRadioButton* b5;
    QRadioButton* b6;
    QPushButton* poista;
    QPushButton* poistaRas;
    QPushButton* poistaKaikki;
    QPushButton* lisaa;
    QCheckBox* cbteema;
    QCheckBox* cbarvotaan;
    QCheckBox* cbyksikuva;
    QPushButton* arvo;
    QPushButton* taustav;
    QPushButton* ohje;
    QLabel* Label1;
    QSlider* liuku;
    QLabel* aikalb;
    QCheckBox* cbOhjekupla;
    QPushButton* peruuta;
    QPushButton* kokeile;
    QPushButton* okbutton;
    TOpenDialog* musdi;
    TPGOpenDialog* listadi;
    QColorDialog* coldi;
    THints* HintLista;

    bool FirstActivation = false;

    // The visible one of lista and lista2.
    TCheckListBox* ActiveList() const;

    // The hooks a test replaces: running a modal dialog, and the test-run window.
    std::function<bool(TOpenDialog& Dialog)> ExecuteFileDialog;
    std::function<bool(QColorDialog& Dialog)> ExecuteColorDialog;
    std::function<void()> ShowTestRun;

    void FormCreate();
    void FormActivate();
    void listaClick();
    void listaxKeyUp(int Key);
    void listaMouseDown(Qt::MouseButton Button, QPoint Point);
    void listaDragOver(QPoint Point);
    void SpinButtonTopClick();
    void SpinButtonBottomClick();
    void poistaClick();
    void poistaRasClick();
    void poistaKaikkiClick();
    void lisaaClick();
    void arvoClick();
    void valmusClick();
    void taustavClick();
    void cbOhjekuplaClick();
    void cbarvotaanClick();
    void cbyksikuvaClick();
    void cbnykyresClick();
    void liukuChange();
    void kokeileClick();
    void okbuttonClick();
    void peruutaClick();
    void ohjeClick();

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void ShowPreview(const std::string& Entry); // with the Finnish failure message
    void CopyRunSettings();
    void RunTestWindow();
    void Close();

    TForm2* FHelp = nullptr;
    bool FClosing = false;
};
