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
    QString Filter() const { return m_filter; }
    void SetFilter(const QString& Filter);
    QString DefaultExt() const { return defaultSuffix(); }
    void SetDefaultExt(const QString& Extension) { setDefaultSuffix(Extension); }

    // Runs the dialog modally, made large enough for its title and its list's columns first;
    // true when the user chose files with OK.
    bool Execute();
    void FitTitleAndColumns();
    // The files chosen, as bytes of their paths, in the dialog's order.
    const std::vector<std::string>& Files() const { return m_files; }
    void SetFiles(std::vector<std::string> Files) { m_files = std::move(Files); }

private:
    QString m_filter;
    std::vector<std::string> m_files;
};

class TPGPreview;

class TPGOpenDialog : public TOpenDialog {
public:
    explicit TPGOpenDialog(QWidget* Parent = nullptr);
    ~TPGOpenDialog() override;

    // The preview of the file selected now; an empty image when there is none or the file
    // is no picture the library reads.
    TPGPreview* Preview() const { return m_preview; }

private:
    TPGPreview* m_preview;
};

// A picture shown fitted into the widget over its colour. Files are loaded one at a time on
// a worker thread; a request made while one is loading replaces any waiting request.
class TPGPreview : public QWidget {
    Q_OBJECT

public:
    explicit TPGPreview(QWidget* Parent = nullptr);
    ~TPGPreview() override;

    void SetFileName(const QString& FileName);
    QString FileName() const { return m_fileName; }
    // The picture shown, scaled to fit; null when nothing is shown.
    const QImage& Image() const { return m_image; }

signals:
    // The preview of the file last asked for is shown (or known to be no picture).
    void PreviewReady();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    struct TRequest {
        uint64_t generation;
        std::string path;
        int width, height;
    };
    void Work(std::stop_token Stop);
    void Accept(uint64_t Generation, QImage Image);

    QString m_fileName;
    QImage m_image;
    uint64_t m_generation = 0;

    std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::optional<TRequest> m_request;
    std::jthread m_worker; // last, so it stops before the rest goes
};
