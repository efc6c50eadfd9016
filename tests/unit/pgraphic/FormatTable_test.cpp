// The format table against what lists formats elsewhere: the filters made from it and the
// texts users read (README, manual pages, the XScreenSaver and package descriptions).
#include "PGReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace {

std::string SourceFile(const std::string& Name) {
    std::ifstream In(std::string(TUIKELO_SOURCE_DIR) + "/" + Name, std::ios::binary);
    EXPECT_TRUE(In) << Name;
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

bool IsWordCharacter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9');
}

// The names of the table that List leaves out, each sought as words of its own: the longer
// names are taken out of the list first, so that "JPEG XL" does not count as "JPEG".
std::vector<std::string> MissingNames(std::string List) {
    std::vector<std::string> Sought;
    for (const TFileFormat& Format : FileFormats()) Sought.push_back(Format.name);
    std::stable_sort(Sought.begin(), Sought.end(), [](const std::string& A, const std::string& B) {
        return A.size() > B.size();
    });
    std::vector<std::string> Missing;
    for (const std::string& Name : Sought) {
        bool Found = false;
        for (size_t At = List.find(Name); At != std::string::npos; At = List.find(Name, At + 1)) {
            const size_t End = At + Name.size();
            if ((At == 0 || !IsWordCharacter(List[At - 1])) &&
                (End == List.size() || !IsWordCharacter(List[End]))) {
                List.replace(At, Name.size(), Name.size(), ' ');
                Found = true;
            }
        }
        if (!Found) Missing.push_back(Name);
    }
    return Missing;
}

} // namespace

TEST(FormatTable, RowsAreComplete) {
    std::set<std::string> Extensions;
    for (const TFileFormat& Format : FileFormats()) {
        ASSERT_NE(Format.reader, nullptr);
        EXPECT_EQ(&Format.reader->Format(), &Format);
        EXPECT_FALSE(Format.description.empty());
        EXPECT_FALSE(Format.name.empty());
        ASSERT_FALSE(Format.extensions.empty()) << Format.name;
        for (const TFileFormatExtension& E : Format.extensions) {
            EXPECT_TRUE(Extensions.insert(E.extension).second) << E.extension << " twice";
            EXPECT_EQ(ReaderExtension("x." + E.extension), E.extension) << "not lower case";
            EXPECT_FALSE(E.finnishName.empty()) << E.extension;
        }
    }
}

TEST(FormatTable, EveryExtensionInBothFilters) {
    for (const TFilterNames Names : {TFilterNames::English, TFilterNames::Finnish}) {
        const std::string Filter = PictureFilter(Names, "Pictures", "All");
        const std::string Patterns = Filter.substr(0, Filter.find('|', Filter.find('|') + 1));
        for (const TFileFormat& Format : FileFormats())
            for (const TFileFormatExtension& E : Format.extensions) {
                EXPECT_TRUE(Patterns.find("*." + E.extension + ";") != std::string::npos ||
                            Patterns.ends_with("*." + E.extension))
                    << Patterns;
                EXPECT_NE(Filter.find("|*." + E.extension + "|"), std::string::npos) << Filter;
            }
    }
}

// Every sentence of these texts that starts listing formats at "BMP" names every format of
// the table before its full stop.
TEST(FormatTable, TextsNameEveryFormat) {
    for (const char* Name : {"README.md", "packaging/tuikelo.1.in", "packaging/pgdump.1.in",
                             "packaging/xscreensaver/tuikelo.xml", "cmake/Package.cmake"}) {
        const std::string Text = SourceFile(Name);
        int Lists = 0;
        for (size_t At = Text.find("BMP"); At != std::string::npos;
             At = Text.find("BMP", At + 1)) {
            const size_t Stop = Text.find('.', At);
            const std::string List = Text.substr(At, Stop - At);
            ++Lists;
            for (const std::string& Missing : MissingNames(List))
                ADD_FAILURE() << Name << " leaves out " << Missing << ": " << List;
        }
        EXPECT_GT(Lists, 0) << Name << " lists no formats";
    }
}
