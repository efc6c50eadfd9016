#include "PGImage.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <string>

namespace {

const std::string Fixtures = TUIKELO_FIXTURES_DIR "/saver/";

constexpr TColor Background = RGB(10, 20, 30);

QRgb Rgb(int R, int G, int B) {
    return qRgb(R, G, B);
}

// The view as it shows on the screen.
QImage Shot(TPGImage& View) {
    return View.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether every pixel of Area has the colour C.
bool Filled(const QImage& Image, const QRect& Area, QRgb C) {
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (Image.pixel(x, y) != C) return false;
    return true;
}

} // namespace

class TPgImageTest : public QObject {
    Q_OBJECT

private slots:
    void FitRule_data() {
        QTest::addColumn<QSize>("Picture");
        QTest::addColumn<QSize>("Frame");
        QTest::addColumn<bool>("Center");
        QTest::addColumn<QRect>("Expected");
        // Wider than the frame: the width fills it, the height is truncated, centred by div.
        QTest::newRow("2000x1000 in 266x600")
            << QSize(2000, 1000) << QSize(266, 600) << true << QRect(0, 233, 266, 133);
        // Fits: keeps its size.
        QTest::newRow("100x100 in 266x600")
            << QSize(100, 100) << QSize(266, 600) << true << QRect(83, 250, 100, 100);
        QTest::newRow("frame-sized")
            << QSize(266, 600) << QSize(266, 600) << true << QRect(0, 0, 266, 600);
        // Taller than the frame: the height fills it.
        QTest::newRow("300x1200 in 266x600")
            << QSize(300, 1200) << QSize(266, 600) << true << QRect(58, 0, 150, 600);
        // Same aspect ratio: the height rule applies (<=), giving the whole frame.
        QTest::newRow("532x1200 in 266x600")
            << QSize(532, 1200) << QSize(266, 600) << true << QRect(0, 0, 266, 600);
        // Only one side too large; odd leftovers round down.
        QTest::newRow("301x10 in 300x300")
            << QSize(301, 10) << QSize(300, 300) << true << QRect(0, 145, 300, 9);
        QTest::newRow("not centred")
            << QSize(2000, 1000) << QSize(266, 600) << false << QRect(0, 0, 266, 133);
        // Never enlarged.
        QTest::newRow("tiny in screen")
            << QSize(3, 2) << QSize(1024, 768) << true << QRect(510, 383, 3, 2);
    }
    void FitRule() {
        QFETCH(QSize, Picture);
        QFETCH(QSize, Frame);
        QFETCH(bool, Center);
        QFETCH(QRect, Expected);
        const TPGFitRect R = FitPicture(Picture.width(), Picture.height(), Frame.width(),
                                        Frame.height(), sShrinkKAR, Center);
        QCOMPARE(QRect(R.left, R.top, R.width, R.height), Expected);
    }

    // The picture is drawn whole, by nearest pixel, into its fitted place; the rest shows
    // the view's colour.
    void PaintsFittedPicture() {
        TPGImage View;
        View.resize(266, 600);
        View.SetColor(Background);
        View.SetFileName(Fixtures + "wide-2000x1000.bmp");
        const QImage Image = Shot(View);
        const QRgb Back = Rgb(10, 20, 30);
        QVERIFY(Filled(Image, QRect(0, 0, 266, 233), Back));
        QVERIFY(Filled(Image, QRect(0, 233, 133, 133), Rgb(255, 0, 0)));
        QVERIFY(Filled(Image, QRect(133, 233, 133, 133), Rgb(0, 0, 255)));
        QVERIFY(Filled(Image, QRect(0, 366, 266, 234), Back));

        View.SetFileName(Fixtures + "green-100x100.bmp");
        const QImage Small = Shot(View);
        QVERIFY(Filled(Small, QRect(83, 250, 100, 100), Rgb(0, 192, 0)));
        QVERIFY(Filled(Small, QRect(0, 0, 83, 600), Back));
        QVERIFY(Filled(Small, QRect(183, 0, 83, 600), Back));
        QVERIFY(Filled(Small, QRect(83, 0, 100, 250), Back));
        QVERIFY(Filled(Small, QRect(83, 350, 100, 250), Back));
    }

    // A view takes another's picture and shows it as a load of its own would, at its own size
    // and in its own colour, whether the other's drawing fits it or not.
    void TakesAnotherViewsPicture() {
        TPGImage From;
        From.resize(266, 600);
        From.SetColor(Background);
        From.SetFileName(Fixtures + "wide-2000x1000.bmp");
        Shot(From); // drawn at 266 x 133
        for (const QSize Size : {QSize(266, 300), QSize(400, 300)}) {
            TPGImage View, Loaded;
            for (TPGImage* V : {&View, &Loaded}) {
                V->resize(Size);
                V->SetColor(RGB(1, 2, 3));
            }
            View.TakePictureFrom(From);
            Loaded.SetFileName(Fixtures + "wide-2000x1000.bmp");
            QCOMPARE(View.FileName(), From.FileName());
            QCOMPARE(View.Picture(), From.Picture());
            QCOMPARE(Shot(View), Shot(Loaded));
        }
    }

    void AssignmentSemantics() {
        TPGImage View;
        View.resize(200, 200);
        View.SetColor(Background);
        View.SetFileName(Fixtures + "yellow-120x80.bmp");
        QCOMPARE(View.FileName(), Fixtures + "yellow-120x80.bmp");
        QVERIFY(View.Picture());

        // A failed load reaches the assigner; the view is left empty.
        QVERIFY_THROWS_EXCEPTION(EPixelGraphic, View.SetFileName(Fixtures + "not-a-picture.bmp"));
        QCOMPARE(View.FileName(), std::string());
        QVERIFY(!View.Picture());
        QVERIFY(Filled(Shot(View), QRect(0, 0, 200, 200), Rgb(10, 20, 30)));

        View.SetFileName(Fixtures + "yellow-120x80.bmp");
        QVERIFY_THROWS_EXCEPTION(std::exception, View.SetFileName(Fixtures + "missing.bmp"));
        QVERIFY(!View.Picture());

        // An empty file-name part only empties the view.
        for (const std::string& Name : {std::string(), Fixtures}) {
            View.SetFileName(Fixtures + "yellow-120x80.bmp");
            View.SetFileName(Name);
            QCOMPARE(View.FileName(), std::string());
            QVERIFY(!View.Picture());
        }
    }

    // On a true-colour screen the picture itself is drawn; on a screen of 8 bits or fewer a
    // reduced copy is prepared on the worker, with the placeholder shown meanwhile.
    void DisplayCopyByScreenDepth_data() {
        QTest::addColumn<int>("Depth");
        QTest::addColumn<bool>("Copy");
        QTest::addColumn<int>("Bits");
        QTest::newRow("24-bit screen") << 24 << false << 0;
        QTest::newRow("8-bit screen") << 8 << true << 8;
        QTest::newRow("4-bit screen") << 4 << true << 4;
    }
    void DisplayCopyByScreenDepth() {
        QFETCH(int, Depth);
        QFETCH(bool, Copy);
        QFETCH(int, Bits);
        TPGImage View;
        View.resize(266, 600);
        View.SetColor(Background);
        View.SetScreenDepth(Depth);
        QSignalSpy Ready(&View, &TPGImage::DisplayCopyReady);
        View.SetFileName(Fixtures + "green-100x100.bmp");
        QCOMPARE(View.NeedsDisplayCopy(), Copy);
        const QImage First = Shot(View);
        if (!Copy) {
            QVERIFY(!View.DisplayCopyPending());
            QVERIFY(Filled(First, QRect(83, 250, 100, 100), Rgb(0, 192, 0)));
            return;
        }
        QVERIFY(Ready.count() == 1 || Ready.wait(10000));
        const TPixelGraphic* Reduced = View.DisplayCopy();
        QVERIFY(Reduced);
        QCOMPARE(Reduced->BitsPerPixel(), Bits);
        QCOMPARE(Reduced->Width(), 100);
        QCOMPARE(Reduced->Height(), 100);
        if (Bits == 4) QCOMPARE(Reduced->PaletteIdent(), pSys16);
        if (Bits == 8) QVERIFY(Reduced->PaletteCount() <= 252);
        // What is drawn is the copy, through its palette.
        const TColor C = Reduced->GetPixelColor(50, 50);
        const QImage After = Shot(View);
        QCOMPARE(After.pixel(133, 300), Rgb(GetRValue(C), GetGValue(C), GetBValue(C)));
        QCOMPARE(After.pixel(82, 300), Rgb(10, 20, 30));
    }

    // The copy's options, given as one value: by smFast the copy keeps the picture's size, by
    // another stretch mode it is made at the size the picture is shown at, and reduceOnLoad
    // puts it in the picture's place.
    void DisplayCopyOptions_data() {
        QTest::addColumn<TStretchMode>("Mode");
        QTest::addColumn<bool>("ReduceOnLoad");
        QTest::addColumn<QSize>("CopySize");
        QTest::newRow("fast") << smFast << false << QSize(2000, 1000);
        QTest::newRow("precise") << smPrecise << false << QSize(266, 133);
        QTest::newRow("precise, reduced on load") << smPrecise << true << QSize(266, 133);
    }
    void DisplayCopyOptions() {
        QFETCH(TStretchMode, Mode);
        QFETCH(bool, ReduceOnLoad);
        QFETCH(QSize, CopySize);
        TPGImage View;
        View.resize(266, 600);
        View.SetScreenDepth(8);
        TPGDisplayCopyOptions Options;
        Options.reduction.stretchMode = Mode;
        Options.reduceOnLoad = ReduceOnLoad;
        View.SetDisplayCopyOptions(Options);
        QSignalSpy Ready(&View, &TPGImage::DisplayCopyReady);
        View.SetFileName(Fixtures + "wide-2000x1000.bmp");
        (void)Shot(View);
        QVERIFY(Ready.count() == 1 || Ready.wait(10000));
        const TPixelGraphic* Copy = ReduceOnLoad ? View.Picture() : View.DisplayCopy();
        QVERIFY(Copy);
        QCOMPARE(QSize(Copy->Width(), Copy->Height()), CopySize);
        QCOMPARE(Copy->BitsPerPixel(), 8);
        if (ReduceOnLoad) QVERIFY(!View.DisplayCopy());
    }

    // A new picture stops the copy of the old one; the copy that arrives is the new picture's.
    void NewPictureStopsTheCopyWork() {
        TPGImage View;
        View.resize(266, 600);
        View.SetScreenDepth(8);
        QSignalSpy Ready(&View, &TPGImage::DisplayCopyReady);
        View.SetFileName(Fixtures + "wide-2000x1000.bmp");
        (void)Shot(View);
        QVERIFY(View.DisplayCopyPending());
        View.SetFileName(Fixtures + "yellow-120x80.bmp");
        QVERIFY(!View.DisplayCopyPending());
        (void)Shot(View);
        QVERIFY(Ready.count() == 1 || Ready.wait(10000));
        QCOMPARE(View.DisplayCopy()->Width(), 120);
        QCOMPARE(View.DisplayCopy()->Height(), 80);
    }
};

QTEST_MAIN(TPgImageTest)
#include "PGImageTest.moc"
