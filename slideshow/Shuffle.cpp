#include "slideshow/Shuffle.h"

#include "base/SysUtils.h"

#include <algorithm>
#include <cstdint>

namespace {

// The list as a treap ordered by position alone: every node knows the size of its subtree,
// so the entry at a position is found, taken out and put back in O(log n) expected steps.
// Node i is the entry at position i before the shuffle.
class TPositionTree {
public:
    explicit TPositionTree(size_t n) : m_nodes(n) {
        // The priorities only balance the tree; they come from a generator of their own, so
        // that the shuffle's draws are exactly those of the moves.
        uint64_t state = 0x9E3779B97F4A7C15u;
        for (size_t i = 0; i < n; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            m_nodes[i].priority = uint32_t(state >> 32);
            m_root = Merge(m_root, int32_t(i));
        }
    }

    // Moves the entry at position from so that it ends at position to.
    void Move(size_t from, size_t to) {
        if (from == to) return;
        auto [before, rest] = Split(m_root, from);
        auto [entry, after] = Split(rest, 1);
        auto [head, tail] = Split(Merge(before, after), to);
        m_root = Merge(Merge(head, entry), tail);
    }

    std::vector<size_t> InOrder() const {
        std::vector<size_t> order;
        order.reserve(m_nodes.size());
        std::vector<int32_t> path;
        for (int32_t node = m_root; node != None || !path.empty();) {
            if (node != None) {
                path.push_back(node);
                node = m_nodes[size_t(node)].left;
                continue;
            }
            node = path.back();
            path.pop_back();
            order.push_back(size_t(node));
            node = m_nodes[size_t(node)].right;
        }
        return order;
    }

private:
    static constexpr int32_t None = -1;

    struct TNode {
        int32_t left = None;
        int32_t right = None;
        uint32_t size = 1;
        uint32_t priority = 0;
    };

    size_t Size(int32_t node) const { return node == None ? 0 : m_nodes[size_t(node)].size; }

    void Update(int32_t node) {
        TNode& n = m_nodes[size_t(node)];
        n.size = uint32_t(1 + Size(n.left) + Size(n.right));
    }

    // The first count positions of the subtree, and the rest.
    std::pair<int32_t, int32_t> Split(int32_t node, size_t count) {
        if (node == None) return {None, None};
        TNode& n = m_nodes[size_t(node)];
        if (Size(n.left) >= count) {
            const auto [first, rest] = Split(n.left, count);
            n.left = rest;
            Update(node);
            return {first, node};
        }
        const auto [first, rest] = Split(n.right, count - Size(n.left) - 1);
        n.right = first;
        Update(node);
        return {node, rest};
    }

    // Every position of a before every position of b.
    int32_t Merge(int32_t a, int32_t b) {
        if (a == None) return b;
        if (b == None) return a;
        if (m_nodes[size_t(a)].priority > m_nodes[size_t(b)].priority) {
            m_nodes[size_t(a)].right = Merge(m_nodes[size_t(a)].right, b);
            Update(a);
            return a;
        }
        m_nodes[size_t(b)].left = Merge(a, m_nodes[size_t(b)].left);
        Update(b);
        return b;
    }

    std::vector<TNode> m_nodes;
    int32_t m_root = None;
};

} // namespace

std::vector<size_t> ShuffledOrder(size_t n) {
    TPositionTree tree(n);
    const int32_t count = static_cast<int32_t>(n);
    for (int32_t i = 0; i < count; ++i) tree.Move(size_t(i), size_t(Random(count)));
    return tree.InOrder();
}

void TPlayOrder::Reset(bool Shuffled, size_t Count, bool Complete) {
    m_shuffled = Shuffled;
    m_count = 0;
    m_complete = false;
    m_order.clear();
    m_pool.clear();
    if (Shuffled && Complete) {
        for (const size_t Entry : ShuffledOrder(Count)) m_order.push_back(uint32_t(Entry));
        m_count = Count;
        m_complete = true;
        return;
    }
    Grow(Count, Complete);
}

void TPlayOrder::Grow(size_t Count, bool Complete) {
    if (m_shuffled)
        for (size_t Entry = m_count; Entry < Count; ++Entry) m_pool.push_back(uint32_t(Entry));
    m_count = std::max(m_count, Count);
    m_complete = Complete;
}

std::optional<uint32_t> TPlayOrder::At(size_t Position) {
    if (!m_shuffled) {
        if (Position < m_count) return uint32_t(Position);
        return std::nullopt;
    }
    if (Position < m_order.size()) return m_order[Position];
    if (Position > m_order.size() || m_pool.empty()) return std::nullopt;
    const size_t Drawn = size_t(Random(int32_t(m_pool.size())));
    std::swap(m_pool[Drawn], m_pool.back());
    m_order.push_back(m_pool.back());
    m_pool.pop_back();
    return m_order.back();
}

std::optional<size_t> TPlayOrder::Next(size_t Position) const {
    if (Position + 1 < m_count) return Position + 1;
    if (m_complete) return 0;
    return std::nullopt;
}

std::vector<uint32_t> TPlayOrder::Known() const {
    if (m_shuffled) return m_order;
    std::vector<uint32_t> Order(m_count);
    for (size_t i = 0; i < m_count; ++i) Order[i] = uint32_t(i);
    return Order;
}
