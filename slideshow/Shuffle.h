#pragma once
// The shuffle of the play list and of the setup dialog's "Arvo järjestys": for each position
// in turn, its entry moves to a uniformly drawn position of the list as the previous moves
// left it (removed, then inserted so that it ends at the drawn index).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The order the shuffle gives n entries: element k is the index, before the shuffle, of the
// entry that ends at position k. Draws Random(n) n times, one for each position in turn; each
// move takes O(log n), not the O(n) of moving entries in an array.
std::vector<size_t> ShuffledOrder(size_t N);

template <class T> void ShuffleList(std::vector<T>& List) {
    std::vector<T> Shuffled;
    Shuffled.reserve(List.size());
    for (const size_t From : ShuffledOrder(List.size())) Shuffled.push_back(std::move(List[From]));
    List = std::move(Shuffled);
}

// The play order of a list that may still grow while the show runs: which entry each position
// of a pass shows. In list order position p is entry p. Shuffled, a list complete from the start
// is ordered by ShuffledOrder; a growing one draws each position when it is first asked for,
// uniformly among the entries found and not yet placed, and entries that arrive join those, so
// that a pass holds every entry once. Every pass repeats the first one's order.
class TPlayOrder {
public:
    // A new list of Count entries so far, complete or not.
    void Reset(bool Shuffled, size_t Count, bool Complete);
    // The list now has Count entries (never fewer than before); Complete when no more come.
    void Grow(size_t Count, bool Complete);

    // The entry at Position (drawn now when it is the first position not yet drawn); nothing
    // when it is not known yet.
    std::optional<uint32_t> At(size_t Position);
    // The position after Position: the first again after the last entry of a complete list;
    // nothing while the list grows and every entry found has its position.
    std::optional<size_t> Next(size_t Position) const;

    size_t Count() const { return m_count; }
    bool Complete() const { return m_complete; }
    // The entries of the positions known so far, in play order.
    std::vector<uint32_t> Known() const;

private:
    bool m_shuffled = false;
    bool m_complete = true;
    size_t m_count = 0;
    std::vector<uint32_t> m_order; // shuffled: the entries of the positions drawn so far
    std::vector<uint32_t> m_pool;  // shuffled and growing: the entries not yet placed
};
