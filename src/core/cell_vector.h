#pragma once
// The cells of one table column: a contiguous array with the interface of std::vector that keeps
// its first cell (its first eight for bytes) inside the object.
//
// Every decoded message becomes a table of one row and about ten columns. With std::vector that
// row cost two heap blocks per column (cells and validity), over twenty allocations and frees per
// message, most of the decoder's time. Here a one-row column allocates nothing; larger columns
// grow on the heap exactly as a vector does. Sizes are 32-bit to keep the object small (a column
// of a one-row table must stay within the allocator's per-thread cache): 4 Gi cells at most.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace skv {

template <class T>
class CellVector {
  static_assert(std::is_nothrow_move_constructible_v<T>, "cells move without throwing");

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  // Cells kept inside the object: one, or as many as fit in eight bytes.
  static constexpr size_type kInline = sizeof(T) >= 8 ? 1 : 8 / sizeof(T);

  CellVector() noexcept : data_(local()) {}
  explicit CellVector(size_type n) : CellVector() { resize(n); }
  CellVector(size_type n, const T& v) : CellVector() { assign(n, v); }
  CellVector(std::initializer_list<T> il) : CellVector() { assign(il.begin(), il.end()); }
  template <std::input_iterator It>
  CellVector(It first, It last) : CellVector() {
    assign(first, last);
  }
  // From a std::vector, so that callers that build one keep working (the cells are copied, or
  // moved from an rvalue).
  CellVector(const std::vector<T>& v) : CellVector(v.begin(), v.end()) {}
  CellVector(std::vector<T>&& v) : CellVector(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end())) {
    v.clear();
  }
  CellVector(const CellVector& o) : CellVector(o.begin(), o.end()) {}
  CellVector(CellVector&& o) noexcept : CellVector() { take_from(o); }

  CellVector& operator=(const CellVector& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  CellVector& operator=(CellVector&& o) noexcept {
    if (this != &o) {
      destroy_cells();
      free_heap();
      data_ = local();
      cap_ = kInline;
      take_from(o);
    }
    return *this;
  }
  CellVector& operator=(std::initializer_list<T> il) {
    assign(il.begin(), il.end());
    return *this;
  }

  ~CellVector() {
    destroy_cells();
    free_heap();
  }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return cap_; }
  static constexpr size_type max_size() noexcept { return std::numeric_limits<std::uint32_t>::max(); }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](size_type i) noexcept { return data_[i]; }
  const T& operator[](size_type i) const noexcept { return data_[i]; }
  T& at(size_type i) {
    if (i >= size_) throw std::out_of_range("CellVector::at");
    return data_[i];
  }
  const T& at(size_type i) const {
    if (i >= size_) throw std::out_of_range("CellVector::at");
    return data_[i];
  }
  T& front() noexcept { return data_[0]; }
  const T& front() const noexcept { return data_[0]; }
  T& back() noexcept { return data_[size_ - 1]; }
  const T& back() const noexcept { return data_[size_ - 1]; }

  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  const_iterator cbegin() const noexcept { return data_; }
  const_iterator cend() const noexcept { return data_ + size_; }

  void reserve(size_type n) {
    if (n > cap_) reallocate(n);
  }
  void shrink_to_fit() {
    if (size_ < cap_ && on_heap()) reallocate(size_);
  }

  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }
  template <class... A>
  T& emplace_back(A&&... a) {
    if (size_ == cap_) {
      // The argument may be one of the cells: build the new cell before moving the others.
      T cell(std::forward<A>(a)...);
      reallocate(grown(size_ + 1));
      T* p = ::new (static_cast<void*>(data_ + size_)) T(std::move(cell));
      ++size_;
      return *p;
    }
    T* p = ::new (static_cast<void*>(data_ + size_)) T(std::forward<A>(a)...);
    ++size_;
    return *p;
  }
  void pop_back() noexcept {
    --size_;
    std::destroy_at(data_ + size_);
  }

  void clear() noexcept {
    destroy_cells();
    size_ = 0;
  }
  void resize(size_type n) { resize_with(n, [](T* p) { ::new (static_cast<void*>(p)) T(); }); }
  void resize(size_type n, const T& v) {
    if (n > size_ && &v >= data_ && &v < data_ + size_) {
      const T copy(v);
      resize(n, copy);
      return;
    }
    resize_with(n, [&v](T* p) { ::new (static_cast<void*>(p)) T(v); });
  }
  void assign(size_type n, const T& v) {
    const T copy(v);  // v may be one of the cells
    clear();
    resize(n, copy);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    clear();
    append(first, last);
  }
  void assign(std::initializer_list<T> il) { assign(il.begin(), il.end()); }

  // Appends a range that is not part of this vector.
  template <std::input_iterator It>
  void append(It first, It last) {
    using Category = typename std::iterator_traits<It>::iterator_category;
    if constexpr (std::is_base_of_v<std::forward_iterator_tag, Category>) {
      const auto n = static_cast<size_type>(std::distance(first, last));
      reserve_for(size_ + n);
      std::uninitialized_copy(first, last, data_ + size_);
      size_ += static_cast<std::uint32_t>(n);
    } else {
      for (; first != last; ++first) emplace_back(*first);
    }
  }
  // std::vector's form of it, for appends only.
  template <std::input_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    if (pos != end()) throw std::logic_error("CellVector inserts at the end only");
    const size_type at = size_;
    append(first, last);
    return data_ + at;
  }

  void swap(CellVector& o) noexcept {
    CellVector t(std::move(o));
    o = std::move(*this);
    *this = std::move(t);
  }
  friend void swap(CellVector& a, CellVector& b) noexcept { a.swap(b); }

  friend bool operator==(const CellVector& a, const CellVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const CellVector& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

 private:
  T* local() noexcept { return std::launder(reinterpret_cast<T*>(local_)); }
  bool on_heap() const noexcept { return data_ != reinterpret_cast<const T*>(local_); }

  void destroy_cells() noexcept { std::destroy(data_, data_ + size_); }
  void free_heap() noexcept {
    if (on_heap()) std::allocator<T>().deallocate(data_, cap_);
  }

  size_type grown(size_type need) const {
    const size_type doubled = static_cast<size_type>(cap_) * 2;
    return std::min<size_type>(std::max(need, doubled), std::max<size_type>(need, max_size()));
  }
  void reserve_for(size_type need) {
    if (need > cap_) reallocate(grown(need));
  }

  // Moves the cells to a block of n cells (n >= size()); back inside the object when they fit.
  void reallocate(size_type n) {
    if (n > max_size()) throw std::length_error("CellVector: more than 4 Gi cells");
    T* fresh = n <= kInline ? local() : std::allocator<T>().allocate(n);
    if (fresh == data_) return;
    std::uninitialized_move(data_, data_ + size_, fresh);
    destroy_cells();
    free_heap();
    data_ = fresh;
    cap_ = static_cast<std::uint32_t>(std::max<size_type>(n, kInline));
  }

  template <class Make>
  void resize_with(size_type n, Make make) {
    if (n <= size_) {
      std::destroy(data_ + n, data_ + size_);
      size_ = static_cast<std::uint32_t>(n);
      return;
    }
    reserve_for(n);
    while (size_ < n) {
      make(data_ + size_);
      ++size_;
    }
  }

  // Takes o's cells (its block when on the heap) and leaves o empty. *this holds no cells.
  void take_from(CellVector& o) noexcept {
    if (o.on_heap()) {
      data_ = o.data_;
      cap_ = o.cap_;
      size_ = o.size_;
      o.data_ = o.local();
      o.cap_ = kInline;
    } else {
      std::uninitialized_move(o.data_, o.data_ + o.size_, data_);
      size_ = o.size_;
      o.destroy_cells();
    }
    o.size_ = 0;
  }

  T* data_;
  std::uint32_t size_ = 0;
  std::uint32_t cap_ = kInline;
  alignas(T) unsigned char local_[sizeof(T) * kInline];
};

}  // namespace skv
