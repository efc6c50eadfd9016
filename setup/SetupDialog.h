#pragma once
// The setup dialog: the picture and sound lists with the picture preview, the slideshow's
// settings, test runs of the saver, and OK, which saves the settings and both lists.

#include "settings/Settings.h"
#include "slideshow/PlayList.h"

#include <QStandardPaths>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
class THelpWindow;
class TOpenDialog;
class TPGImage;
class TPGOpenDialog;
class TPictureSource;

// The preview failure message for a picture.
std::string BadPictureMessage(const std::string& Entry);

// The dialog's controls, made by the dialog and owned by Qt's parent chain.
struct TSetupDialogUi {
    TCheckListBox* pictureList = nullptr;
    TCheckListBox* soundList = nullptr;
    TPGImage* preview = nullptr;
    QToolButton* moveUpButton = nullptr;
    QToolButton* moveDownButton = nullptr;
    QPushButton* listSwitchButton = nullptr;
    QCheckBox* currentResolutionBox = nullptr;
    QGroupBox* resolutionGroup = nullptr;
    QRadioButton* size640x480 = nullptr;
    QRadioButton* size800x600 = nullptr;
    QRadioButton* size1024x768 = nullptr;
    QRadioButton* size1152x864 = nullptr;
    QRadioButton* size1280x960 = nullptr;
    QRadioButton* size1280x1024 = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* removeCheckedButton = nullptr;
    QPushButton* removeAllButton = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* addFolderButton = nullptr;
    QCheckBox* backgroundSoundBox = nullptr;
    QCheckBox* shuffleBox = nullptr;
    QCheckBox* singlePictureBox = nullptr;
    QPushButton* shuffleButton = nullptr;
    QPushButton* backgroundColorButton = nullptr;
    QPushButton* helpButton = nullptr;
    QLabel* intervalLabel = nullptr;
    QSlider* intervalSlider = nullptr;
    QLabel* intervalValueLabel = nullptr;
    QCheckBox* hintsBox = nullptr;
    QCheckBox* allMonitorsBox = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* testRunButton = nullptr;
    QPushButton* okButton = nullptr;
    TOpenDialog* soundDialog = nullptr;
    TPGOpenDialog* pictureDialog = nullptr;
    QColorDialog* colorDialog = nullptr;
    THints* hints = nullptr;
};

struct TTestRun;

class TSetupDialog : public QWidget {
public:
    static constexpr int ClientWidth = 629;
    static constexpr int ClientHeight = 426;
    static constexpr uint32_t DialogColor = 16776176; // 0x00FFFBF0

    // Loads both list files where they exist.
    explicit TSetupDialog(QWidget* Parent = nullptr);
    ~TSetupDialog() override;

    // The window "Ohje" shows.
    void SetHelpWindow(THelpWindow* Help) { m_help = Help; }

    // The dialog's controls.
    const TSetupDialogUi& Ui() const { return m_ui; }

    // The settings as the dialog holds them: loaded at the first activation, changed by the
    // controls, saved by OK.
    const TSaverSettings& Settings() const { return m_settings; }

    // The list entry being dragged.
    int32_t DragIndex() const { return m_dragIndex; }

    // The visible one of the picture list and the sound list.
    TCheckListBox* ActiveList() const;

    // The hooks a test replaces: running a modal dialog, and the test-run window.
    std::function<bool(TOpenDialog& Dialog)> executeFileDialog;
    std::function<bool(QColorDialog& Dialog)> executeColorDialog;
    std::function<void(const TTestRun& Run)> showTestRun;
    // Asks for a folder; empty when none was chosen.
    std::function<std::string()> chooseFolder;

    void LoadListFiles();
    void ShowSettingsOnFirstActivation();
    void PictureListClick();
    void ListKeyUp(int Key);
    void ListMouseDown(Qt::MouseButton Button, QPoint Point);
    void ListDragOver(QPoint Point);
    void MoveUpClick();
    void MoveDownClick();
    void RemoveClick();
    void RemoveCheckedClick();
    void RemoveAllClick();
    void AddClick();
    void AddFolderClick();
    void ShuffleClick();
    void ListSwitchClick();
    void BackgroundColorClick();
    void HintsBoxClick();
    void ShuffleBoxClick();
    void SinglePictureBoxClick();
    void CurrentResolutionBoxClick();
    void IntervalSliderChange();
    void TestRunClick();
    void OkClick();
    void CancelClick();
    void HelpClick();

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void ShowPreview(const std::string& Entry); // with the Finnish failure message
    // Shows a list entry in the preview: a picture as itself, a folder by its first picture,
    // found on a thread of its own; failures raise.
    void PreviewEntry(const std::string& Entry);
    void FolderPictureFound();
    // Runs the file dialog in the folder files were last chosen in with it (Key names it in
    // our state file), else in FirstFolder; keeps the folder of the files chosen.
    bool ExecuteInLastFolder(TOpenDialog& Dialog, const char* Key,
                             QStandardPaths::StandardLocation FirstFolder);
    void CopyRunSettings(TSaverSettings& Settings) const;
    void RunTestWindow(const TTestRun& Run);
    void Close();

    TSetupDialogUi m_ui;
    TSaverSettings m_settings;
    TShowState m_showState; // kept from one test run to the next
    int32_t m_dragIndex = 0;
    THelpWindow* m_help = nullptr;
    bool m_firstActivation = false;
    bool m_closing = false;
    std::unique_ptr<TPictureSource> m_folderPreview; // the folder whose first picture is awaited
    // The selected entry whose picture the preview could not show: its box has been shown,
    // and comes again only once another entry has been selected (the key that answers the
    // box is released over the list, which would otherwise bring the box back at once).
    std::optional<std::string> m_refusedEntry;
};
