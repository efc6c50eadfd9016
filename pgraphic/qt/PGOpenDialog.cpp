/*
 * Builds a file dialog with a picture preview whose loading stays off the GUI thread. Choosing an
 * entry makes the preview widget clear its picture and leave one numbered request under a lock;
 * the worker takes it, decodes and scales the file, and posts the result back to the widget's
 * thread. There the number decides whether the result is still wanted. The widget's own image and
 * file name are touched only on the GUI thread; the lock guards just the waiting request.
 */
#include "PGOpenDialog.h"

#include "PGCopy.h"
#include "PGFit.h"
#include "PGImageDraw.h"
#include "PGReaders.h"
#include "PGraphic.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <memory>

// Parts are taken in pairs, name then patterns, so a last part without a partner is dropped:
// "A|*.a; *.b|C" gives only "A (*.a *.b)". An empty filter gives an empty list.
QStringList NameFiltersFromFilter(const QString& Filter) {
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Result;
    for (qsizetype i = 0; i + 1 < Parts.size(); i += 2) {
        QStringList Patterns;
        for (const QString& Pattern : Parts[i + 1].split(QLatin1Char(';')))
            if (!Pattern.trimmed().isEmpty()) Patterns << Pattern.trimmed();
        Result << Parts[i] + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    }
    return Result;
}

TOpenDialog::TOpenDialog(QWidget* Parent) : QFileDialog(Parent) {
    // Our own dialog, so that a preview can sit beside the list and all dialogs look alike.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    // The name takes the room the size, type and date leave, so that those show whole.
    if (auto* List = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* Header = List->header();
        Header->setStretchLastSection(false);
        // This sets the mode of all columns, so it must come before the line that singles out
        // column 0.
        Header->setSectionResizeMode(QHeaderView::ResizeToContents);
        Header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

void TOpenDialog::FitTitleAndColumns() {
    // A window manager's title bar shows the whole title beside its buttons, and the list
    // has room for a name beside its other columns; never more than the screen.
    const int TitleWidth = fontMetrics().horizontalAdvance(windowTitle()) + 200;
    QSize Size(std::max({width(), TitleWidth, 900}), std::max(height(), 560));
    if (const QScreen* Screen = screen()) Size = Size.boundedTo(Screen->availableGeometry().size());
    resize(Size);
}

void TOpenDialog::SetFilter(const QString& Filter) {
    m_filter = Filter;
    setNameFilters(NameFiltersFromFilter(Filter));
}

bool TOpenDialog::Execute() {
    FitTitleAndColumns();
    if (exec() != QDialog::Accepted) return false;
    // Cleared only after acceptance: a cancelled dialog leaves the earlier list as it was.
    m_files.clear();
    for (const QString& File : selectedFiles()) {
        const QByteArray Bytes = QFile::encodeName(File);
        m_files.emplace_back(Bytes.constData(), size_t(Bytes.size()));
    }
    return true;
}

TPGOpenDialog::TPGOpenDialog(QWidget* Parent) : TOpenDialog(Parent) {
    m_preview = new TPGPreview(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setFixedSize(200, 200);
    // The preview gets a new column at the right, from row 1 to the last: in a grid of 4 rows and
    // 3 columns it sits in column 3 and spans 3 rows.
    if (auto* Grid = qobject_cast<QGridLayout*>(layout()))
        Grid->addWidget(m_preview, 1, Grid->columnCount(), Grid->rowCount() - 1, 1);
    connect(this, &QFileDialog::currentChanged, m_preview, &TPGPreview::SetFileName);
    // A name typed into the file name box selects its entry without making it current.
    for (QAbstractItemView* View : findChildren<QAbstractItemView*>())
        if (View->selectionModel())
            connect(View->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
                const QStringList Files = selectedFiles();
                if (!Files.isEmpty() && QFileInfo(Files.front()).isFile() &&
                    Files.front() != m_preview->FileName())
                    m_preview->SetFileName(Files.front());
            });
}

TPGOpenDialog::~TPGOpenDialog() = default;

TPGPreview::TPGPreview(QWidget* Parent) : QWidget(Parent) {
    m_worker = std::jthread([this](std::stop_token Stop) { Work(Stop); });
}

TPGPreview::~TPGPreview() {
    // The thread is joined when m_worker is destroyed, so closing waits for a load in progress to
    // end.
    m_worker.request_stop();
    m_wake.notify_all();
}

void TPGPreview::SetFileName(const QString& FileName) {
    m_fileName = FileName;
    m_image = QImage();
    update();
    const QByteArray Path = QFile::encodeName(FileName);
    {
        const std::lock_guard Guard(m_lock);
        // The number rises with each request, and the worker carries a copy of it, so Accept can
        // compare without the lock.
        m_request = TRequest{++m_generation, std::string(Path.constData(), size_t(Path.size())),
                             width(), height()};
    }
    m_wake.notify_all();
}

void TPGPreview::Work(std::stop_token Stop) {
    for (;;) {
        TRequest Request;
        {
            std::unique_lock Guard(m_lock);
            // False comes only when a stop is asked for and no request waits; a waiting one is
            // still taken, and the check after loading ends the thread.
            if (!m_wake.wait(Guard, Stop, [this] { return m_request.has_value(); })) return;
            Request = std::move(*m_request);
            m_request.reset();
        }
        QImage Image;
        try {
            TPixelGraphic Picture;
            TPGLoadOptions Load;
            Load.decode.warningAction = pgwaIgnore;
            Load.decode.fastJPEGDecoding = true;
            Load.show = {true, Request.width, Request.height};
            ReadFromFile(Picture, Request.path, 0, Load);
            // The fit uses the size of the picture as loaded, which a reader may already have
            // reduced for the size given in Load.show.
            const TPGFitRect Fit = FitPicture(Picture.Width(), Picture.Height(), Request.width,
                                              Request.height, sShrinkKAR, true);
            if (Fit.width > 0 && Fit.height > 0) {
                TPixelGraphic Scaled;
                Scaled.SetSize(Fit.width, Fit.height, pgbc24);
                StretchPictureRect(Scaled, Picture, 0, 0, Picture.Width(), Picture.Height(), 0, 0,
                                   Fit.width, Fit.height, {.stretchMode = smPrecise});
                Image = DrawToImage(Scaled, Fit.width, Fit.height);
            }
        } catch (const std::exception&) {
            // Not a picture the library reads: the preview stays empty.
        }
        if (Stop.stop_requested()) return;
        // Posted for failed loads too, with a null image, so that PreviewReady still follows.
        QMetaObject::invokeMethod(
            this,
            [this, Generation = Request.generation, Image = std::move(Image)] {
                Accept(Generation, Image);
            },
            Qt::QueuedConnection);
    }
}

void TPGPreview::Accept(uint64_t Generation, QImage Image) {
    // If file 2 is asked for while file 1 loads, the result numbered 1 meets m_generation 2 and is
    // dropped.
    if (Generation != m_generation) return;
    m_image = std::move(Image);
    update();
    emit PreviewReady();
}

void TPGPreview::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().window());
    if (m_image.isNull()) return;
    const TPGFitRect Fit =
        FitPicture(m_image.width(), m_image.height(), width(), height(), sShrinkKAR, true);
    Painter.drawImage(QRect(Fit.left, Fit.top, Fit.width, Fit.height), m_image);
}
