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
    explicit TPositionTree(size_t N) : m_nodes(N) {
        // The priorities only balance the tree; they come from a generator of their own, so
        // that the shuffle's draws are exactly those of the moves.
        uint64_t State = 0x9E3779B97F4A7C15u;
        for (size_t i = 0; i < N; ++i) {
            State ^= State << 13;
            State ^= State >> 7;
            State ^= State << 17;
            m_nodes[i].priority = uint32_t(State >> 32);
            m_root = Merge(m_root, int32_t(i));
        }
    }

    // Moves the entry at position from so that it ends at position to.
    void Move(size_t From, size_t To) {
        if (From == To) return;
        auto [before, rest] = Split(m_root, From);
        auto [entry, after] = Split(rest, 1);
        auto [head, tail] = Split(Merge(before, after), To);
        m_root = Merge(Merge(head, entry), tail);
    }

    std::vector<size_t> InOrder() const {
        std::vector<size_t> Order;
        Order.reserve(m_nodes.size());
        std::vector<int32_t> Path;
        for (int32_t Node = m_root; Node != None || !Path.empty();) {
            if (Node != None) {
                Path.push_back(Node);
                Node = m_nodes[size_t(Node)].left;
                continue;
            }
            Node = Path.back();
            Path.pop_back();
            Order.push_back(size_t(Node));
            Node = m_nodes[size_t(Node)].right;
        }
        return Order;
    }

private:
    static constexpr int32_t None = -1;

    struct TNode {
        int32_t left = None;
        int32_t right = None;
        uint32_t size = 1;
        uint32_t priority = 0;
    };

    size_t Size(int32_t Node) const { return Node == None ? 0 : m_nodes[size_t(Node)].size; }

    void Update(int32_t Node) {
        TNode& n = m_nodes[size_t(Node)];
        n.size = uint32_t(1 + Size(n.left) + Size(n.right));
    }

    // The first count positions of the subtree, and the rest.
    std::pair<int32_t, int32_t> Split(int32_t Node, size_t Count) {
        if (Node == None) return {None, None};
        TNode& n = m_nodes[size_t(Node)];
        if (Size(n.left) >= Count) {
            const auto [first, rest] = Split(n.left, Count);
            n.left = rest;
            Update(Node);
            return {first, Node};
        }
        const auto [first, rest] = Split(n.right, Count - Size(n.left) - 1);
        n.right = first;
        Update(Node);
        return {Node, rest};
    }

    // Every position of a before every position of b.
    int32_t Merge(int32_t A, int32_t B) {
        if (A == None) return B;
        if (B == None) return A;
        if (m_nodes[size_t(A)].priority > m_nodes[size_t(B)].priority) {
            m_nodes[size_t(A)].right = Merge(m_nodes[size_t(A)].right, B);
            Update(A);
            return A;
        }
        m_nodes[size_t(B)].left = Merge(A, m_nodes[size_t(B)].left);
        Update(B);
        return B;
    }

    std::vector<TNode> m_nodes;
    int32_t m_root = None;
};

} // namespace

std::vector<size_t> ShuffledOrder(size_t N) {
    TPositionTree Tree(N);
    const int32_t Count = static_cast<int32_t>(N);
    for (int32_t i = 0; i < Count; ++i) Tree.Move(size_t(i), size_t(Random(Count)));
    return Tree.InOrder();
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
