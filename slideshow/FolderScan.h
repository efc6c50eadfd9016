#pragma once
// The pictures a picture list stands for. An entry that names a folder stands for every picture
// under it, found on a thread of its own while the show runs; any other entry stands for itself.
//
// Under a folder: names with a leading dot (files and folders) are passed over; symbolic links
// are followed, each folder read at most once for an entry (device and inode), so that a link
// loop ends; only regular files whose name has a picture extension are taken, and whether they
// really are pictures is found when they are loaded. The names of a folder are taken in
// natural order (digit runs by their value: "2" before "10"), a subfolder's pictures at the
// place of its name. At most MaxFolderPictures pictures in all and MaxFolderDepth folders
// below an entry.

#include "settings/ListFile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

inline constexpr size_t MaxFolderPictures = 1'000'000;
inline constexpr int MaxFolderDepth = 64;

// Lower-case extensions without the dot, as the picture library's readers have them.
using TPictureExtensions = std::vector<std::string>;

// The extensions of the picture library's registered readers.
TPictureExtensions RegisteredPictureExtensions();

// Whether the file name ends in "." and one of Extensions, in any case.
bool HasPictureExtension(std::string_view Name, const TPictureExtensions& Extensions);

// Natural order of names: runs of digits compare by their value, other bytes by their ASCII
// letters folded to one case; names equal so are ordered by their bytes.
bool NaturalLess(std::string_view A, std::string_view B);

// The pictures of a list, found on a thread of its own. The count only grows and a picture
// keeps its index; every member may be called while the thread works.
class TPictureSource {
public:
    // Starts on Entries at once.
    TPictureSource(TStringList Entries, TPictureExtensions Extensions,
                   size_t MaxPictures = MaxFolderPictures);
    // Asks the thread to stop and leaves it: a thread blocked in a folder that never answers
    // is never waited for. It ends by itself once the call returns.
    ~TPictureSource();
    TPictureSource(const TPictureSource&) = delete;
    TPictureSource& operator=(const TPictureSource&) = delete;

    // The pictures found so far, and whether all are found.
    size_t Count() const;
    bool Done() const;
    // The path of picture Index (< Count()), and whether it is an entry of the list itself
    // rather than a picture found under a folder.
    std::string Path(size_t Index) const;
    bool Listed(size_t Index) const;

    // Notice is called on the finding thread (or at once, on the calling one) when more than
    // Count pictures are found or all are; once for each request. Notice must be quick and must
    // not call back into the source.
    void SetNotice(std::function<void()> Notice);
    void RequestNotice(size_t Count);

    // Waits until more than Count pictures are found or all are, at most for Timeout; whether
    // that happened.
    bool WaitForMore(size_t Count, std::chrono::milliseconds Timeout) const;

    // Waits until a picture under a folder is found or all pictures are, at most for Timeout:
    // a list of files alone is then found whole. Whether that happened.
    bool WaitForFolderPicture(std::chrono::milliseconds Timeout) const;

    // The bytes the found pictures take (their paths and the index), for the bound on memory.
    size_t StoredBytes() const;

private:
    struct TShared;
    std::shared_ptr<TShared> m_shared;
};
