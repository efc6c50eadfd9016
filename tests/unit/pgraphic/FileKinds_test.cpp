// Only regular files are pictures: a FIFO, a device or a directory in the picture list gives
// the file-open error at once instead of an open or a read that waits for ever.
#include "PGExceptions.h"
#include "PGReaders.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(FileKinds, OnlyARegularFileIsOpenedAsAPicture) {
    const std::filesystem::path Dir =
        std::filesystem::temp_directory_path() / ("tuikelo-kinds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir / "folder.bmp");
    ASSERT_EQ(::mkfifo((Dir / "fifo.bmp").c_str(), 0600), 0);
    std::filesystem::create_symlink("fifo.bmp", Dir / "fifo-link.bmp");
    std::filesystem::create_symlink("/dev/zero", Dir / "zero.bmp");
    struct TCase {
        std::string path;
        const char* reason;
    };
    const TCase Cases[] = {
        {(Dir / "fifo.bmp").string(), "Operation not supported"},
        {(Dir / "fifo-link.bmp").string(), "Operation not supported"},
        {(Dir / "zero.bmp").string(), "Operation not supported"},
        {"/dev/null", "Operation not supported"},
        {(Dir / "folder.bmp").string(), "Is a directory"},
    };
    for (const TCase& C : Cases) {
        TPixelGraphic Picture;
        try {
            ReadFromFile(Picture, C.path);
            ADD_FAILURE() << C.path << " was loaded";
        } catch (const EFOpenError& E) {
            EXPECT_EQ(std::string(E.what()),
                      "Cannot open file \"" + C.path + "\". " + std::string(C.reason));
        }
    }
    std::filesystem::remove_all(Dir);
}
