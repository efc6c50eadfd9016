/*
 * Exercises the search for pictures under list entries and the play order laid over its results.
 * The search tests build a small tree on disk, hand its path to a source, wait until everything is
 * found and compare the paths in order, each with its listed flag. The order tests need no files:
 * they feed a growing count to the play order and follow its positions through a pass. Random
 * draws are seeded before each order is built, so a failure repeats with the same seed.
 */
#include "slideshow/FolderScan.h"
#include "slideshow/Shuffle.h"
#include "base/SysUtils.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The source's pictures once all are found: path and whether it was listed.
std::vector<std::pair<std::string, bool>> AllFound(TPictureSource& Source) {
    // No source can hold size_t(-1) pictures, so the wait succeeds once the search is over and not
    // at some smaller count. A wait that times out returns false and is simply started again.
    while (!Source.WaitForMore(size_t(-1), std::chrono::seconds(60))) {
    }
    std::vector<std::pair<std::string, bool>> Found;
    for (size_t i = 0; i < Source.Count(); ++i) Found.emplace_back(Source.Path(i), Source.Listed(i));
    return Found;
}

// The source lives just for this call; the returned pairs hold strings of their own and outlive
// it.
std::vector<std::pair<std::string, bool>> Find(const TStringList& Entries,
                                               size_t MaxPictures = MaxFolderPictures) {
    TPictureSource Source(Entries, RegisteredPictureExtensions(), MaxPictures);
    return AllFound(Source);
}

// Letter case is ignored at first and decides between names otherwise equal, so Kuva10c comes
// before kuva10c. Digit runs of equal value go by fewer leading zeros: 2.jpg before 02.jpg. The
// runs after x have 20 and 21 digits, too many for a 64-bit integer, so they can't be compared by
// converting them.
TEST(NaturalLess, OrdersDigitRunsByTheirValue) {
    // Each name comes before the next.
    const std::vector<std::string> Ordered = {
        "",        "1.jpg",    "2.jpg",   "02.jpg",  "10.jpg",  "IMG_9.jpg", "img_10.jpg",
        "IMG_100", "kuva 1",   "kuva 01", "kuva 2",  "kuva2",   "kuva10b",   "Kuva10c",
        "kuva10c", "x99999999999999999999", "x100000000000000000000", "\xc3\xa4", "\xff"};
    // Pairs are tried both ways round and each name against itself, where the answer must be
    // false. A sort needs that strictness from its comparison.
    for (size_t i = 0; i < Ordered.size(); ++i)
        for (size_t j = 0; j < Ordered.size(); ++j)
            EXPECT_EQ(NaturalLess(Ordered[i], Ordered[j]), i < j)
                << "'" << Ordered[i] << "' < '" << Ordered[j] << "'";
}

TEST(HasPictureExtension, TakesTheRegisteredExtensionsInAnyCase) {
    const TPictureExtensions Extensions = RegisteredPictureExtensions();
    for (const char* Name : {"a.jpg", "a.JPEG", "b.Png", "c.bmp", "c.dib", "c.rle", "d.tif",
                             "d.tiff", "e.tga", "f.pcx", "g.pbm", "g.pgm", "g.ppm", "x.y.jif"})
        EXPECT_TRUE(HasPictureExtension(Name, Extensions)) << Name;
    // What counts is the part after the last dot of the last path component: "jpg" has no dot at
    // all, and in "dir.jpg/a" the dot belongs to the folder.
    for (const char* Name : {"a.txt", "jpg", ".jpg.txt", "a.jpg~", "a.", "a.jpgx", "dir.jpg/a"})
        EXPECT_FALSE(HasPictureExtension(Name, Extensions)) << Name;
}

// One tree with every kind of thing a folder may hold.
TEST(PictureSource, FindsThePicturesOfATreeInNaturalOrder) {
    TTempDir Tree;
    const std::string T = Tree.Path();
    for (const char* Name : {"b/10.jpg", "b/2.jpg", "b/1.png", "a.bmp", "c d/ä kuva.jpg",
                             "c d/\xff.jpg", ".piilo/x.jpg", "b/.x.jpg", "b/teksti.txt",
                             "b/sub/3.JPG", "e/f/g/syvä.tif", "z.pcx"})
        WriteBytes(T + "/" + Name, "x");
    fs::create_directories(T + "/tyhjä");
    // The link leads from b/sub back to b. Followed blindly, it would list the pictures of b again
    // under ever longer paths.
    fs::create_directory_symlink("..", T + "/b/sub/silmukka");      // a loop
    fs::create_symlink(T + "/a.bmp", T + "/b/linkki.bmp");            // a link to a file
    fs::create_symlink(T + "/nowhere.jpg", T + "/b/rikki.jpg");       // a broken link
    fs::create_directory_symlink(T + "/e/f", T + "/b/f-linkki");      // a folder seen twice
    ASSERT_EQ(mkfifo((T + "/b/putki.jpg").c_str(), 0600), 0);         // no regular file
    fs::create_directories(T + "/b/kansio.jpg");                      // a folder named as a picture

    // Files and folders sort together, so b/f-linkki stands between b/10.jpg and b/linkki.bmp. The
    // walk reaches e/f through that link before it comes to e, so syvä.tif is listed under the
    // link and not a second time. Names that begin with a dot are left out.
    const std::vector<std::pair<std::string, bool>> Expected = {
        {T + "/a.bmp", false},
        {T + "/b/1.png", false},
        {T + "/b/2.jpg", false},
        {T + "/b/10.jpg", false},
        {T + "/b/f-linkki/g/syvä.tif", false},
        {T + "/b/linkki.bmp", false},
        {T + "/b/sub/3.JPG", false},
        {T + "/c d/ä kuva.jpg", false},
        {T + "/c d/\xff.jpg", false},
        {T + "/z.pcx", false},
    };
    EXPECT_EQ(Find({T}), Expected);
    // A trailing slash gives the same paths.
    EXPECT_EQ(Find({T + "/"}), Expected);
}

TEST(PictureSource, FoldersExpandInPlaceAndOtherEntriesStandForThemselves) {
    TTempDir Tree;
    const std::string T = Tree.Path();
    WriteBytes(T + "/k/2.jpg", "x");
    WriteBytes(T + "/k/1.jpg", "x");
    WriteBytes(T + "/tiedosto.txt", "x");
    // The flag is true for an entry that stands for itself: a missing file, a file of another type
    // and even the empty string. The folder k is listed twice and expands twice, so the guard
    // against repeated folders holds within one entry and not across the list.
    const std::vector<std::pair<std::string, bool>> Expected = {
        {"/ei/ole.jpg", true}, {T + "/k/1.jpg", false}, {T + "/k/2.jpg", false},
        {T + "/tiedosto.txt", true}, {"", true}, {T + "/k/1.jpg", false},
        {T + "/k/2.jpg", false}};
    EXPECT_EQ(Find({"/ei/ole.jpg", T + "/k", T + "/tiedosto.txt", "", T + "/k/"}), Expected);
    EXPECT_TRUE(Find({}).empty());
}

TEST(PictureSource, StopsAtTheBounds) {
    TTempDir Tree;
    std::string Folder = Tree.Path();
    // Depth runs from 0 to MaxFolderDepth + 3, one picture in each folder, so the last three
    // pictures lie beyond the bound.
    for (int Depth = 0; Depth <= MaxFolderDepth + 3; ++Depth) {
        WriteBytes(Folder + "/p.jpg", "x");
        Folder += "/d";
    }
    const auto Found = Find({Tree.Path()});
    ASSERT_EQ(Found.size(), size_t(MaxFolderDepth + 1)) << "the entry and 64 folders below it";
    // "d" comes before "p.jpg": the deepest picture is found first.
    const std::string Deepest = Found.front().first.substr(Tree.Path().size());
    // The temporary directory's own path is cut off first, as it might hold a d too; the name
    // p.jpg has none, so the count is the number of folders.
    EXPECT_EQ(std::count(Deepest.begin(), Deepest.end(), 'd'), MaxFolderDepth);

    EXPECT_EQ(Find({Tree.Path(), "/a.jpg"}, 5).size(), 5u) << "at most MaxPictures in all";
}

TEST(PictureSource, PassesOverAFolderItCannotRead) {
    TTempDir Tree;
    const std::string T = Tree.Path();
    WriteBytes(T + "/a/1.jpg", "x");
    WriteBytes(T + "/lukematon/2.jpg", "x");
    WriteBytes(T + "/z/3.jpg", "x");
    ASSERT_EQ(chmod((T + "/lukematon").c_str(), 0), 0);
    // The child may run as another user, who must be able to enter the top folder; otherwise
    // nothing would be found at all.
    ASSERT_EQ(chmod(T.c_str(), 0755), 0);
    // Root reads every folder: the finding runs as another user then.
    const pid_t Child = fork();
    if (Child == 0) {
        // The group goes first: once the user is changed, the process has no right left to change
        // its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const auto Found = Find({T});
        const decltype(Found) Expected = {{T + "/a/1.jpg", false}, {T + "/z/3.jpg", false}};
        // The child reports through its exit code: 0 for a match, 1 for a difference, 2 when it
        // could not change user. _exit runs no destructors, so the child does not remove the tree
        // its parent still holds, nor go on to the remaining tests.
        _exit(Found == Expected ? 0 : 1);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
}

TEST(PictureSource, StoresAPictureInFewBytes) {
    TTempDir Tree;
    for (int Folder = 0; Folder < 20; ++Folder)
        for (int File = 0; File < 100; ++File)
            WriteBytes(Tree / ("kansio" + std::to_string(Folder) + "/IMG_" +
                               std::to_string(1000 + File) + ".jpg"),
                       "");
    TPictureSource Source({Tree.Path()}, RegisteredPictureExtensions());
    ASSERT_EQ(AllFound(Source).size(), 2000u);
    // The file names alone, such as IMG_1000.jpg, have 12 characters, 24000 bytes in all out of
    // the 80000 allowed.
    EXPECT_LE(Source.StoredBytes(), 2000u * 40) << "names and index, not whole paths";
}

TEST(PictureSource, NoticeComesOnceForEachRequest) {
    TTempDir Tree;
    WriteBytes(Tree / "a.jpg", "x");
    TPictureSource Source({Tree.Path()}, RegisteredPictureExtensions());
    // The search must be over before the requests, so that both notices come within the calls
    // themselves and the plain counter can be read right after.
    AllFound(Source);
    int Notices = 0;
    Source.SetNotice([&Notices] { ++Notices; });
    Source.RequestNotice(0);
    EXPECT_EQ(Notices, 1) << "all found: at once";
    // Five pictures will never be there, but as no more can arrive the notice comes all the same.
    Source.RequestNotice(5);
    EXPECT_EQ(Notices, 2);
}

// The order over a list that grows: each pass holds every entry once, shuffled or not.
TEST(PlayOrder, EveryEntryOncePerPassWhileEntriesArrive) {
    for (const bool Shuffled : {false, true}) {
        for (uint32_t Seed = 0; Seed < 50; ++Seed) {
            SetRandSeed(Seed);
            TPlayOrder Order;
            size_t Found = 1 + Seed % 3;
            Order.Reset(Shuffled, Found, false);
            std::vector<uint32_t> Pass;
            size_t Position = 0;
            Pass.push_back(*Order.At(Position));
            while (true) {
                // Arrivals in batches of varying size, some while the show waits.
                if (Found < 40 && Random(3) == 0) {
                    // The batch may be empty, as Random(5) gives 0 to 4. The second argument of
                    // Grow tells that no more will come, here once 40 are found.
                    Found = std::min<size_t>(40, Found + size_t(Random(5)));
                    Order.Grow(Found, Found == 40);
                }
                // Next has three answers: no value means wait for more entries, 0 means the pass
                // is over and starts again, anything else is the position to show.
                const std::optional<size_t> Next = Order.Next(Position);
                if (!Next) {
                    ASSERT_FALSE(Order.Complete());
                    ASSERT_EQ(Pass.size(), Found) << "waits only when all found are placed";
                    // An incomplete order has fewer than 40 entries, so one more never passes the
                    // total, and the retry then has something to place.
                    ++Found;
                    Order.Grow(Found, Found == 40);
                    continue;
                }
                if (*Next == 0) break;
                Position = *Next;
                Pass.push_back(*Order.At(Position));
            }
            std::vector<uint32_t> Sorted = Pass;
            std::sort(Sorted.begin(), Sorted.end());
            std::vector<uint32_t> All(40);
            for (uint32_t i = 0; i < 40; ++i) All[i] = i;
            ASSERT_EQ(Sorted, All) << "seed " << Seed;
            if (!Shuffled) {
                EXPECT_EQ(Pass, All);
            }
            // The next pass repeats the first.
            for (size_t p = 0; p < Pass.size(); ++p) ASSERT_EQ(*Order.At(p), Pass[p]);
        }
    }
}

TEST(PlayOrder, ShuffledDrawsAmongAllFoundSoFar) {
    // The first position is drawn among the 4 entries found; each turns up.
    std::set<uint32_t> Firsts;
    for (uint32_t Seed = 0; Seed < 200; ++Seed) {
        SetRandSeed(Seed);
        TPlayOrder Order;
        Order.Reset(true, 4, false);
        Firsts.insert(*Order.At(0));
    }
    EXPECT_EQ(Firsts, (std::set<uint32_t>{0, 1, 2, 3}));

    // A list complete from the start is in the shuffle's own order.
    SetRandSeed(3);
    // With the same seed, the order must make the same draws as ShuffledOrder, so a list without
    // folders plays as a plain shuffle would have it.
    TPlayOrder Order;
    Order.Reset(true, 9, true);
    SetRandSeed(3);
    const std::vector<size_t> Expected = ShuffledOrder(9);
    for (size_t p = 0; p < 9; ++p) EXPECT_EQ(*Order.At(p), Expected[p]);
}

} // namespace
