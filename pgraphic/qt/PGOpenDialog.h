#pragma once

// Open-file dialogs. TOpenDialog takes its filter in the form "Name|*.a; *.b|Name|*.c" and
// lets the user pick several existing files at once. TPGOpenDialog adds a preview of the
// picture selected in the list beside it, loaded on a worker thread with reader warnings
// ignored, fast JPEG decoding and precise scaling, without a progress clock or an
// information panel.

#include <QFileDialog>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// "Name|*.a; *.b|..." as the dialog's name filters "Name (*.a *.b)", names kept as they are.
QStringList NameFiltersFromFilter(const QString& Filter);

class TOpenDialog : public QFileDialog {
public:
    explicit TOpenDialog(QWidget* Parent = nullptr);

    QString Title() const { return windowTitle(); }
    void SetTitle(const QString& Title) { setWindowTitle(Title); }
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& Filter);
    QString DefaultExt() const { return defaultSuffix(); }
    void SetDefaultExt(const QString& Extension) { setDefaultSuffix(Extension); }

    // Runs the dialog modally; true when the user chose files with OK.
    bool Execute();
    // The files chosen, as bytes of their paths, in the dialog's order.
    const std::vector<std::string>& Files() const { return FFiles; }
    void SetFiles(std::vector<std::string> Files) { FFiles = std::move(Files); }

private:
    QString FFilter;
    std::vector<std::string> FFiles;
};

class TPGPreview;

class TPGOpenDialog : public TOpenDialog {
public:
    explicit TPGOpenDialog(QWidget* Parent = nullptr);
    ~TPGOpenDialog() override;

    // The preview of the file selected now; an empty image when there is none or the file
    // is no picture the library reads.
    TPGPreview* Preview() const { return FPreview; }

private:
    TPGPreview* FPreview;
};

// A picture shown fitted into the widget over its colour. Files are loaded one at a time on
// a worker thread; a request made while one is loading replaces any waiting request.
class TPGPreview : public QWidget {
    Q_OBJECT

public:
    explicit TPGPreview(QWidget* Parent = nullptr);
    ~TPGPreview() override;

    void SetFileName(const QString& FileName);
    QString FileName() const { return FFileName; }
    // The picture shown, scaled to fit; null when nothing is shown.
    const QImage& Image() const { return FImage; }

signals:
    // The preview of the file last asked for is shown (or known to be no picture).
    void PreviewReady();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    struct TRequest {
        uint64_t Generation;
        std::string Path;
        int Width, Height;
    };
    void Work(std::stop_token Stop);
    void Accept(uint64_t Generation, QImage Image);

    QString FFileName;
    QImage FImage;
    uint64_t FGeneration = 0;

    std::mutex FLock;
    std::condition_variable_any FWake;
    std::optional<TRequest> FRequest;
    std::jthread FWorker; // last, so it stops before the rest goes
};
