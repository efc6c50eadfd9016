/*
 * Chooses a palette for a picture and maps pixels onto a palette. BuildOptimizedPalette counts the
 * source's colours, 24-bit pixels in a histogram split by median cut and palette indices in an
 * octree, and writes the mean colours to the target. MapPaletteIndicesFrom translates the indices
 * of an 8-bit picture without dithering, while TDitherer takes one pixel at a time and spreads its
 * error over the neighbours. The ditherer needs the target's palette in place before it is
 * constructed, and NextRow between rows.
 */
#include "PGColorReduction.h"

#include "PGCopy.h"

#include <algorithm>
#include <vector>

namespace {

// Entry i + 510 holds i clamped to a byte, so a sum can be clamped without a branch. Dithering
// uses -255 (0 less a full error) to 510 (255 plus one).
constexpr std::array<uint8_t, 1021> MakeClampTable() {
    std::array<uint8_t, 1021> T{};
    for (int i = -510; i <= 510; ++i) T[i + 510] = static_cast<uint8_t>(std::clamp(i, 0, 255));
    return T;
}

constexpr TColor SystemColors[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// ---- median cut over a 32 x 64 x 32 histogram (red and blue 5 bits, green 6 bits) ----

constexpr int HistIndex(int R, int G, int B) {
    // Red takes bits 11 to 15, green 5 to 10 and blue 0 to 4, so the index stays below 65536, the
    // size of hist.
    return (R << 11) | (G << 5) | B;
}

// Bounds are inclusive: min equal to max on all axes is a box of one cell. The volume is really
// the squared diagonal in scaled units, 0 for such a box, and cells includes the empty ones.
struct TBox {
    int min[3], max[3]; // red, green, blue in cell units
    int64_t volume = 0;
    int64_t cells = 0;
};

class TMedianCut {
public:
    std::vector<uint16_t> hist = std::vector<uint16_t>(32 * 64 * 32, 0);

    void Count(const uint8_t* Row, int Width) {
        for (int X = 0; X < Width; ++X, Row += 3) {
            uint16_t& Cell = hist[HistIndex(Row[2] >> 3, Row[1] >> 2, Row[0] >> 3)];
            // The count stops at 65535; wrapping to 0 would make a very common colour look absent.
            if (Cell < 65535) ++Cell;
        }
    }

    // Splits one box around all counted colours until there are MaxBoxes or only single cells are
    // left, so a picture with few colours gets a shorter palette.
    std::vector<TColor> Fit(int MaxBoxes) {
        std::vector<TBox> Boxes;
        Boxes.push_back({{0, 0, 0}, {31, 63, 31}});
        Shrink(Boxes.back());
        while (static_cast<int>(Boxes.size()) < MaxBoxes) {
            // With 256 boxes wanted, the box with the most cells is split while there are up to
            // 128 boxes, and the one with the longest diagonal after that.
            const bool ByCells = 2 * static_cast<int>(Boxes.size()) <= MaxBoxes;
            int Pick = -1;
            for (int I = 0; I < static_cast<int>(Boxes.size()); ++I) {
                const TBox& B = Boxes[I];
                if (B.volume <= 0) continue;
                if (Pick < 0 ||
                    (ByCells ? B.cells > Boxes[Pick].cells : B.volume > Boxes[Pick].volume))
                    Pick = I;
            }
            if (Pick < 0) break;
            TBox Old = Boxes[Pick];
            // scaled lengths; ties go to green, then red, then blue
            const int Len[3] = {16 * (Old.max[0] - Old.min[0]), 12 * (Old.max[1] - Old.min[1]),
                                16 * (Old.max[2] - Old.min[2])};
            int Axis = 1;
            if (Len[0] > Len[Axis]) Axis = 0;
            if (Len[2] > Len[Axis]) Axis = 2;
            // The chosen axis has some length, so Mid is below max and neither half is without
            // cells. Both hold counted colours too, because shrinking left a counted cell on each
            // end face. A box over the whole histogram is cut on green (12 * 63 = 756 against 16 *
            // 31 = 496), into 0..31 and 32..63.
            const int Mid = (Old.min[Axis] + Old.max[Axis]) / 2;
            TBox New = Old;
            Old.max[Axis] = Mid;
            New.min[Axis] = Mid + 1;
            Shrink(Old);
            Shrink(New);
            Boxes[Pick] = Old;
            Boxes.push_back(New);
        }
        std::vector<TColor> Colors;
        for (const TBox& B : Boxes) Colors.push_back(Average(B));
        return Colors;
    }

private:
    bool FaceEmpty(const TBox& B, int Axis, int V) const {
        int Lo[3] = {B.min[0], B.min[1], B.min[2]}, Hi[3] = {B.max[0], B.max[1], B.max[2]};
        Lo[Axis] = Hi[Axis] = V;
        for (int R = Lo[0]; R <= Hi[0]; ++R)
            for (int G = Lo[1]; G <= Hi[1]; ++G)
                for (int Bl = Lo[2]; Bl <= Hi[2]; ++Bl)
                    if (hist[HistIndex(R, G, Bl)] != 0) return false;
        return true;
    }

    // Pulls each face in until it touches a counted cell. The test of min against max keeps at
    // least one cell, so a box without counts ends as a valid single cell that Fit does not split.
    void Shrink(TBox& B) const {
        for (int Axis : {2, 1, 0}) {
            while (B.min[Axis] < B.max[Axis] && FaceEmpty(B, Axis, B.min[Axis])) ++B.min[Axis];
            while (B.min[Axis] < B.max[Axis] && FaceEmpty(B, Axis, B.max[Axis])) --B.max[Axis];
        }
        const int64_t R = 16 * (B.max[0] - B.min[0]), G = 12 * (B.max[1] - B.min[1]),
                      Bl = 16 * (B.max[2] - B.min[2]);
        B.volume = R * R + G * G + Bl * Bl;
        B.cells = int64_t(B.max[0] - B.min[0] + 1) * (B.max[1] - B.min[1] + 1) *
                  (B.max[2] - B.min[2] + 1);
    }

    TColor Average(const TBox& B) const {
        uint64_t N = 0, SR = 0, SG = 0, SB = 0;
        for (int R = B.min[0]; R <= B.max[0]; ++R)
            for (int G = B.min[1]; G <= B.max[1]; ++G)
                for (int Bl = B.min[2]; Bl <= B.max[2]; ++Bl) {
                    const uint64_t C = hist[HistIndex(R, G, Bl)];
                    N += C;
                    // A cell counts as its middle value: a red cell spans 8 values, so cell 31
                    // stands for 252; a green one spans 4, so cell 63 stands for 254.
                    SR += (8 * R + 4) * C;
                    SG += (4 * G + 2) * C;
                    SB += (8 * Bl + 4) * C;
                }
        if (N == 0) return 0; // boxes are shrunk around counted cells; only a blank count
        return RGB(static_cast<uint8_t>((SR + N / 2) / N), static_cast<uint8_t>((SG + N / 2) / N),
                   static_cast<uint8_t>((SB + N / 2) / N));
    }
};

// ---- octree over the used entries of a palette picture ----

class TOctree {
public:
    TOctree() { m_nodes.push_back(TNode{}); }

    int LeafCount() const { return m_leafCount; }

    // Adds the count and the weighted sums to each node on the colour's path, so a node that
    // Reduce turns into a leaf already has the totals of the colours that went through it.
    void Insert(TColor Color, int64_t Count) {
        const int Rgb[3] = {GetRValue(Color), GetGValue(Color), GetBValue(Color)};
        int N = 0;
        for (;;) {
            TNode& Node = m_nodes[N];
            Node.pixelCount += Count;
            for (int C = 0; C < 3; ++C) Node.sum[C] += Count * Rgb[C];
            if (Node.leaf || Node.level >= m_leafLevel) return;
            const int Bit = 7 - Node.level;
            // One bit of each channel picks the child: at the root, RGB(255, 0, 128) has the top
            // bits 1, 0, 1 and goes to child 5.
            const int Child =
                ((Rgb[0] >> Bit) & 1) * 4 + ((Rgb[1] >> Bit) & 1) * 2 + ((Rgb[2] >> Bit) & 1);
            if (Node.child[Child] < 0) {
                TNode New;
                New.level = Node.level + 1;
                New.leaf = New.level >= m_leafLevel;
                // A new path ends in a single leaf, so one insertion adds at most one.
                if (New.leaf) ++m_leafCount;
                const int Index = static_cast<int>(m_nodes.size());
                m_nodes[N].child[Child] = Index; // before push_back: Node may move
                ++m_nodes[N].childCount;
                m_nodes.push_back(New);
            } else if (Node.childCount > 1 && !Node.listed) {
                Link(N);
            }
            N = m_nodes[N].child[Child];
        }
    }

    // Returns false when no level below the leaf level has a reducible node.
    bool Reduce() {
        // The deepest level with a listed node goes first, as the colours merged there share the
        // most leading bits.
        int Level = m_leafLevel - 1;
        while (Level >= 0 && m_head[Level] < 0) --Level;
        if (Level < 0) return false;
        int Best = m_head[Level];
        for (int N = m_nodes[Best].nextListed; N >= 0; N = m_nodes[N].nextListed)
            if (Weight(N) < Weight(Best)) Best = N;
        Unlink(Best);
        TNode& Node = m_nodes[Best];
        for (int& C : Node.child)
            if (C >= 0) {
                // Free takes the leaves below off m_leafCount and the node itself adds one back:
                // merging three leaf children lowers it by 2. The pool does not grow here, so Node
                // stays valid.
                Free(C);
                C = -1;
            }
        Node.childCount = 0;
        Node.leaf = true;
        ++m_leafCount;
        // Reducing a node at level 5 while leaves are made at level 8 brings that down to 6, so
        // later colours build no deeper nodes.
        if (Node.level < m_leafLevel - 1) m_leafLevel = Node.level + 1;
        return true;
    }

    // The leaves' mean colours, depth first, children in order 0..7.
    void Leaves(std::vector<TColor>& Out, int N = 0) const {
        const TNode& Node = m_nodes[N];
        if (Node.leaf) {
            // P is not 0, since nodes are created only on the path of an inserted colour and
            // unused entries are not inserted.
            const int64_t P = Node.pixelCount;
            Out.push_back(RGB(static_cast<uint8_t>(Node.sum[0] / P),
                              static_cast<uint8_t>(Node.sum[1] / P),
                              static_cast<uint8_t>(Node.sum[2] / P)));
            return;
        }
        for (int C : Node.child)
            if (C >= 0) Leaves(Out, C);
    }

private:
    struct TNode {
        int level = 0;
        bool leaf = false;
        bool listed = false;
        int64_t pixelCount = 0;
        int64_t sum[3] = {0, 0, 0};
        int childCount = 0;
        int child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int nextListed = -1, prevListed = -1;
    };

    // The sums are already multiplied by pixel counts, so rare and dark colours weigh least and
    // are merged first.
    int64_t Weight(int N) const {
        return 2 * m_nodes[N].sum[0] + 3 * m_nodes[N].sum[1] + m_nodes[N].sum[2];
    }

    // Puts N at the head of its level's list. The links run both ways so that Unlink can take a
    // node out of the middle without a search.
    void Link(int N) {
        TNode& Node = m_nodes[N];
        Node.listed = true;
        Node.prevListed = -1;
        Node.nextListed = m_head[Node.level];
        if (Node.nextListed >= 0) m_nodes[Node.nextListed].prevListed = N;
        m_head[Node.level] = N;
    }

    void Unlink(int N) {
        TNode& Node = m_nodes[N];
        if (!Node.listed) return;
        if (Node.prevListed >= 0)
            m_nodes[Node.prevListed].nextListed = Node.nextListed;
        else
            m_head[Node.level] = Node.nextListed;
        if (Node.nextListed >= 0) m_nodes[Node.nextListed].prevListed = Node.prevListed;
        Node.listed = false;
        Node.nextListed = Node.prevListed = -1;
    }

    // Nodes stay in the pool; a freed node is only unreachable and out of every list.
    void Free(int N) {
        for (int C : m_nodes[N].child)
            if (C >= 0) Free(C);
        // Left in its list, the node could be picked by Reduce although it is no longer in the
        // tree.
        Unlink(N);
        if (m_nodes[N].leaf) --m_leafCount;
    }

    std::vector<TNode> m_nodes;
    int m_head[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int m_leafLevel = 8;
    int m_leafCount = 0;
};

// Counts Source row by row with progress after each row, until aborted.
template <class F>
void CountRows(const TPGProgressHandlers& Progress, TPixelGraphic& Target,
               const TPixelGraphic& Source, F CountRow) {
    const int H = Source.Height();
    for (int Y = 0; Y < H; ++Y) {
        CountRow(Source.ScanLine(Y));
        // The row is counted before this test, so even an abort at the first row leaves colours to
        // build a palette from.
        if (ProgressAborted(Progress, &Target, Y, H - 1)) break;
    }
}

} // namespace

const std::array<uint8_t, 1021> ClampTable = MakeClampTable();

// Entry 255 + E is what is let through of an error E between -255 and 255. A hard limit of 32
// passes 20 unchanged and turns 100 into 32.
TDitherLimitTable MakeDitherLimitTable(uint8_t Limit, bool Soft) {
    const int L = Limit;
    int Pos[256];
    for (int I = 0; I <= 255; ++I) Pos[I] = I;
    if (L < 255)
        for (int I = L; I <= 255; ++I) Pos[I] = L;
    // For a limit of 32, errors from 16 to 48 become I / 2 + 8: 16 stays 16, 32 gives 24 and 48
    // gives 32, so the curve flattens without a jump.
    if (Soft)
        for (int I = L / 2; I <= (3 * L) / 2 && I < 255; ++I) Pos[I] = I / 2 + L / 4;
    TDitherLimitTable T{};
    for (int I = 0; I <= 255; ++I) {
        T[255 + I] = Pos[I];
        T[255 - I] = -Pos[I];
    }
    return T;
}

uint8_t AutoDitherErrorLimit(TPaletteIdent Kind) {
    switch (Kind) {
    case pBlackWhite:
        return 255;
    case pSysGray4:
    case pSys16:
    case pGray4:
        return 128;
    case pGray236:
        return 3;
    case pGray256:
        return 2;
    case pSpecial125:
    case pSpecial252:
        return 104;
    case pSpecial216:
        return 86;
    // A limit of 0 lets no error through, so each pixel just takes its nearest entry.
    case pOptimized252Sys16:
    case pSource:
        return 0;
    default: // pNone, pTrueColor, pUnknown, pGray16
        return 32;
    }
}

void BuildOptimizedPalette(TPixelGraphic& Target, const TPixelGraphic& Source, int MaxColors,
                           bool AddSystemColors, const TPGProgressHandlers& Progress) {
    // A palette larger than the target's format can address would give pixels it cannot store.
    MaxColors = std::min(MaxColors, Target.BitCount() == pgbc24 ? 256 : Target.PaletteCapacity());
    // Of 256 colours, 240 are left for the picture's own.
    const int M = AddSystemColors ? MaxColors - 16 : MaxColors;
    // With an empty source, or no place left (16 colours, all kept for the system ones), the
    // target gets the pSys16 palette, cut to MaxColors.
    if (Source.Width() < 1 || Source.Height() < 1 || M < 1) {
        Target.SetPaletteIdent(pSys16);
        Target.SetPaletteCount(std::min(MaxColors, 16));
        return;
    }
    Target.SetPaletteCount(0);
    std::vector<TColor> Colors;
    const int W = Source.Width();
    if (Source.BitCount() == pgbc24) {
        TMedianCut Cut;
        CountRows(Progress, Target, Source, [&](const uint8_t* Row) { Cut.Count(Row, W); });
        Colors = Cut.Fit(M);
    } else {
        int64_t Uses[256] = {};
        const TPGBitCount Bits = Source.BitCount();
        CountRows(Progress, Target, Source, [&](const uint8_t* Row) {
            for (int X = 0; X < W; ++X) ++Uses[PixelIndex(Row, X, Bits)];
        });
        const TColorTable Table = ColorTableOf(Source);
        TOctree Tree;
        for (int I = 0; I < 256; ++I) {
            // An unused entry would take up a leaf, and its zero count would become a divisor in
            // Leaves.
            if (Uses[I] == 0) continue;
            Tree.Insert(Table[I], Uses[I]);
            if (Tree.LeafCount() > M) Tree.Reduce();
        }
        Tree.Leaves(Colors);
    }
    Target.SetPaletteCount(static_cast<int>(Colors.size()));
    for (int I = 0; I < static_cast<int>(Colors.size()); ++I) Target.SetPaletteEntry(I, Colors[I]);
    // These follow the picture's colours with no search for duplicates, so a colour may stand in
    // the palette twice.
    if (AddSystemColors)
        for (TColor C : SystemColors) {
            const int N = Target.PaletteCount();
            if (N >= MaxColors) break;
            Target.SetPaletteCount(N + 1);
            Target.SetPaletteEntry(N, C);
        }
}

// Looks up the nearest target entry once for each of the 256 source indices, then only translates
// pixels. A source that is not 8-bit or differs in size leaves Target untouched.
void MapPaletteIndicesFrom(TPixelGraphic& Target, const TPixelGraphic& Source) {
    if (Source.BitCount() != pgbc8 || Source.Width() != Target.Width() ||
        Source.Height() != Target.Height() || Target.Empty())
        return;
    const TColorTable Table = ColorTableOf(Source);
    uint8_t Map[256];
    // The caller's cache setting is put back on both ways out, the normal one and the exception.
    const bool Cached = Target.UseColorCache();
    Target.SetUseColorCache(false);
    try {
        for (int I = 0; I < 256; ++I)
            Map[I] = static_cast<uint8_t>(Target.NearestPaletteIndex(Table[I]));
    } catch (...) {
        Target.SetUseColorCache(Cached);
        throw;
    }
    Target.SetUseColorCache(Cached);
    const int W = Source.Width();
    for (int Y = 0; Y < Source.Height(); ++Y) {
        const uint8_t* S = Source.ScanLine(Y);
        if (Target.BitCount() == pgbc8) {
            uint8_t* D = Target.ScanLine(Y);
            for (int X = 0; X < W; ++X) D[X] = Map[S[X]];
        } else {
            for (int X = 0; X < W; ++X) Target.SetPixel(X, Y, Map[S[X]]);
        }
    }
    Target.Changed();
}

// ---- error diffusion: errors are kept in sixteenths, pixel X at slot X + 1 ----

namespace {

// e / 16 rounded to the nearest integer, halves away from zero.
inline int32_t R16(int32_t E) {
    // The negative case shifts a positive number, so 8 gives 1 and -8 gives -1, and rounding does
    // not drift to one side.
    return E >= 0 ? (E + 8) >> 4 : -((8 - E) >> 4);
}

inline int Clamp(int V) {
    return ClampTable[V + 510];
}

} // namespace

// The error rows have a spare slot at each end, so the first and last pixels spread their error
// without an edge test; what lands there is not read. The automatic limit takes the soft curve
// whatever ditherErrorLimitSoft says. The limit table and m_gray are settled here, so a later
// palette change would not reach them.
TDitherer::TDitherer(TPixelGraphic& Target, const TPGReductionOptions& Options)
    : m_target(Target), m_current((static_cast<size_t>(Target.Width()) + 2) * 3, 0),
      m_next(m_current.size(), 0),
      m_limit(Options.ditherErrorLimitAuto
                  ? MakeDitherLimitTable(AutoDitherErrorLimit(Target.PaletteIdent()), true)
                  : MakeDitherLimitTable(Options.ditherErrorLimit, Options.ditherErrorLimitSoft)) {
    for (int I = 0; I < Target.PaletteCount(); ++I) {
        const TColor C = Target.GetPaletteEntry(I);
        if (GetRValue(C) != GetGValue(C) || GetGValue(C) != GetBValue(C)) m_gray = false;
    }
}

// Call it after the last pixel of a row: the errors gathered for the row below become current, and
// the used row is cleared to gather the next.
void TDitherer::NextRow() {
    std::swap(m_current, m_next);
    std::fill(m_next.begin(), m_next.end(), 0);
}

// Feed even rows from left to right and odd rows from right to left: the largest share of the
// error goes to the pixel ahead, which must not have been drawn yet.
void TDitherer::Pixel(int32_t X, int32_t Y, uint8_t Red, uint8_t Green, uint8_t Blue) {
    // Such a pixel has no error slot, so it neither takes nor spreads an error.
    if (X < 0 || X >= m_target.Width()) {
        m_target.SetPixelColor(X, Y, RGB(Red, Green, Blue));
        return;
    }
    int32_t* Cur = m_current.data();
    int32_t* Next = m_next.data();
    // Points at the entry for error 0, so negative indices work. A slot collects at most 7 + 3 + 5
    // + 1 = 16 shares of an error up to 255, and R16 brings that 4080 back to 255, the table's
    // last entry.
    const int32_t* Limit = m_limit.data() + 255;
    const int Here = 3 * (X + 1);
    const int Ahead = (Y & 1) ? Here - 3 : Here + 3;
    const int Behind = (Y & 1) ? Here + 3 : Here - 3;
    // The weights add up to 16, so nothing is lost: an error of 10 puts 70 ahead, 30 below behind,
    // 50 below and 10 below ahead. R16 later reads the 70 as 4.
    auto Diffuse = [&](int C, int32_t Err) {
        Cur[Ahead + C] += 7 * Err;
        Next[Behind + C] += 3 * Err;
        Next[Here + C] += 5 * Err;
        Next[Ahead + C] += Err;
    };
    // In a grey palette the three channels are equal, so one error is enough; it is kept in the
    // green slot.
    if (m_gray) {
        const int V =
            Clamp(TPixelGraphic::Brightness(RGB(Red, Green, Blue), m_target.RGBWeighting()) / 3 +
                  Limit[R16(Cur[Here + 1])]);
        const auto Index = m_target.NearestPaletteIndex(RGB(V, V, V));
        m_target.SetPixel(X, Y, Index);
        Diffuse(1, V - GetGValue(m_target.GetPaletteEntry(Index)));
        return;
    }
    const int R = Clamp(Limit[R16(Cur[Here])] + Red);
    const int G = Clamp(Limit[R16(Cur[Here + 1])] + Green);
    const int B = Clamp(Limit[R16(Cur[Here + 2])] + Blue);
    const auto Index = m_target.NearestPaletteIndex(RGB(R, G, B));
    m_target.SetPixel(X, Y, Index);
    const TColor P = m_target.GetPaletteEntry(Index);
    // The error is measured from the clamped value, so what the clamp or the limit cut off is not
    // passed on.
    Diffuse(0, R - GetRValue(P));
    Diffuse(1, G - GetGValue(P));
    Diffuse(2, B - GetBValue(P));
}
