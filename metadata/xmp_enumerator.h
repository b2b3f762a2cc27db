// Walking the schemas of a packet, the properties of a schema or the sub-properties of a
// property with a range-for, in list order. No Qt here.
#pragma once

#include <iterator>
#include <memory>
#include <vector>

namespace orvex {

template <typename T> class TXMPEnumerator {
public:
    using Base = typename std::vector<std::unique_ptr<T>>::const_iterator;

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T *;
        using reference = T &;

        iterator() = default;
        explicit iterator(Base it) : it_(it) {}
        T &operator*() const { return **it_; }
        T *operator->() const { return it_->get(); }
        iterator &operator++() {
            ++it_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++it_;
            return old;
        }
        bool operator==(const iterator &other) const { return it_ == other.it_; }

    private:
        Base it_{};
    };

    explicit TXMPEnumerator(const std::vector<std::unique_ptr<T>> &source) : source_(&source) {}
    iterator begin() const { return iterator(source_->begin()); }
    iterator end() const { return iterator(source_->end()); }

private:
    const std::vector<std::unique_ptr<T>> *source_;
};

} // namespace orvex
