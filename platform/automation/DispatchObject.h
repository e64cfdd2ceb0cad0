#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace quelvar::automation {

class OleVariant;

// The three ways a late-bound member is reached.
enum class DispatchKind { Get, Put, Call };

// The arguments of one late-bound call: a view over values the caller keeps alive until the call returns.
// A braced list at the call site becomes one without building a list on the heap.
class DispatchArgs {
public:
    constexpr DispatchArgs() noexcept = default;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// A view, like a span: the braced list lives until the end of the call's full expression.
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
    DispatchArgs(std::initializer_list<QVariant> args) noexcept
        : data_(args.begin()), size_(qsizetype(args.size())) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    DispatchArgs(const QVariantList& args) noexcept : data_(args.constData()), size_(args.size()) {}

    qsizetype size() const noexcept {
        return size_;
    }
    bool isEmpty() const noexcept {
        return size_ == 0;
    }
    const QVariant& front() const noexcept {
        return data_[0];
    }
    const QVariant& operator[](qsizetype i) const noexcept {
        return data_[i];
    }
    const QVariant* begin() const noexcept {
        return data_;
    }
    const QVariant* end() const noexcept {
        return data_ + size_;
    }

private:
    const QVariant* data_ = nullptr;
    qsizetype size_ = 0;
};

// An object whose members are read, written and called by name (case-insensitively).
class IDispatchObject {
public:
    virtual ~IDispatchObject() = default;

    // The object's class name, for error messages.
    virtual QString typeName() const = 0;

    // Reads a property (Get), writes one (Put, with value) or calls a method (Call); throws EOleError.
    // The result is a plain value, an object reference or empty (see OleVariant.h).
    virtual OleVariant invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                              const QVariant& value) = 0;
};

// References to automation objects. An object belongs to the thread that made it, as in a single-threaded
// apartment, so its count needs no atomic operations; the per-cell path takes and drops several references.
// The members keep the standard smart pointers' names, so the types read as the pointers they stand in for.
template <class T> class DispatchRef;
template <class T> class DispatchWeakRef;
template <class T> class EnableDispatchRef;
template <class T, class... Args> DispatchRef<T> makeDispatch(Args&&... args);

namespace detail {

// The counts of one object, kept in one block with the object itself.
class DispatchCount {
public:
    DispatchCount() = default;
    DispatchCount(const DispatchCount&) = delete;
    DispatchCount& operator=(const DispatchCount&) = delete;

    void addRef() noexcept { ++strong_; }
    void addWeakRef() noexcept { ++weak_; }
    bool addRefIfAlive() noexcept {
        if (strong_ == 0) return false;
        ++strong_;
        return true;
    }
    void release() noexcept {
        if (--strong_ == 0) {
            destroyObject(); // may drop the object's own weak reference to this block
            releaseWeak();
        }
    }
    void releaseWeak() noexcept {
        if (--weak_ == 0) freeBlock();
    }
    long strongCount() const noexcept { return strong_; }

protected:
    ~DispatchCount() = default;

private:
    virtual void destroyObject() noexcept = 0;
    virtual void freeBlock() noexcept = 0;

    long strong_ = 1;
    long weak_ = 1; // one for all the strong references together, one for each weak one
};

template <class T> class DispatchBlock final : public DispatchCount {
public:
    template <class... Args> explicit DispatchBlock(Args&&... args) : object_(std::forward<Args>(args)...) {}
    ~DispatchBlock() {} // the object is destroyed by destroyObject, when the last strong reference goes
    T* object() noexcept { return &object_; }

private:
    void destroyObject() noexcept override { object_.~T(); }
    void freeBlock() noexcept override { delete this; }

    union {
        T object_;
    };
};

} // namespace detail

template <class T> class DispatchRef {
public:
    constexpr DispatchRef() noexcept = default;
    constexpr DispatchRef(std::nullptr_t) noexcept {}
    DispatchRef(const DispatchRef& other) noexcept : object_(other.object_), count_(other.count_) {
        if (count_) count_->addRef();
    }
    DispatchRef(DispatchRef&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), count_(std::exchange(other.count_, nullptr)) {}
    // A reference to a derived object is one to each of its bases.
    template <class U>
    requires std::is_convertible_v<U*, T*> DispatchRef(const DispatchRef<U>& other)
    noexcept : object_(other.object_), count_(other.count_) {
        if (count_) count_->addRef();
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> DispatchRef(DispatchRef<U>&& other)
    noexcept : object_(std::exchange(other.object_, nullptr)), count_(std::exchange(other.count_, nullptr)) {}
    ~DispatchRef() {
        if (count_) count_->release();
    }
    DispatchRef& operator=(const DispatchRef& other) noexcept {
        DispatchRef(other).swap(*this);
        return *this;
    }
    DispatchRef& operator=(DispatchRef&& other) noexcept {
        DispatchRef(std::move(other)).swap(*this);
        return *this;
    }

    void swap(DispatchRef& other) noexcept {
        std::swap(object_, other.object_);
        std::swap(count_, other.count_);
    }
    void reset() noexcept { DispatchRef().swap(*this); }

    T* get() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // How many references share the object (0 for an empty reference).
    long use_count() const noexcept { return count_ ? count_->strongCount() : 0; }

    friend bool operator==(const DispatchRef& a, const DispatchRef& b) noexcept {
        return a.object_ == b.object_;
    }
    friend bool operator==(const DispatchRef& a, std::nullptr_t) noexcept { return a.object_ == nullptr; }
    friend auto operator<=>(const DispatchRef& a, const DispatchRef& b) noexcept {
        return std::compare_three_way()(a.object_, b.object_);
    }

private:
    template <class> friend class DispatchRef;
    template <class> friend class DispatchWeakRef;
    template <class U, class... Args> friend DispatchRef<U> makeDispatch(Args&&... args);

    // Takes over one strong count the caller already holds.
    DispatchRef(T* object, detail::DispatchCount* count) noexcept : object_(object), count_(count) {}

    T* object_ = nullptr;
    detail::DispatchCount* count_ = nullptr;
};

// A reference that does not keep its object alive; lock() gives a strong one while the object lives.
template <class T> class DispatchWeakRef {
public:
    constexpr DispatchWeakRef() noexcept = default;
    DispatchWeakRef(const DispatchRef<T>& strong) noexcept : object_(strong.object_), count_(strong.count_) {
        if (count_) count_->addWeakRef();
    }
    DispatchWeakRef(const DispatchWeakRef& other) noexcept : object_(other.object_), count_(other.count_) {
        if (count_) count_->addWeakRef();
    }
    DispatchWeakRef(DispatchWeakRef&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), count_(std::exchange(other.count_, nullptr)) {}
    ~DispatchWeakRef() {
        if (count_) count_->releaseWeak();
    }
    DispatchWeakRef& operator=(DispatchWeakRef other) noexcept {
        std::swap(object_, other.object_);
        std::swap(count_, other.count_);
        return *this;
    }

    DispatchRef<T> lock() const noexcept {
        return count_ && count_->addRefIfAlive() ? DispatchRef<T>(object_, count_) : DispatchRef<T>();
    }
    bool expired() const noexcept { return !count_ || count_->strongCount() == 0; }

private:
    T* object_ = nullptr;
    detail::DispatchCount* count_ = nullptr;
};

// A base that lets an object made by makeDispatch hand out references to itself.
template <class T> class EnableDispatchRef {
public:
    // Only while a reference made by makeDispatch holds the object: empty otherwise.
    using element_type = T;

    DispatchRef<T> shared_from_this() noexcept { return self_.lock(); }
    DispatchWeakRef<T> weak_from_this() noexcept { return self_; }

protected:
    EnableDispatchRef() noexcept = default;
    // A copy is another object, with no references yet.
    EnableDispatchRef(const EnableDispatchRef&) noexcept {}
    EnableDispatchRef& operator=(const EnableDispatchRef&) noexcept { return *this; }
    ~EnableDispatchRef() = default;

private:
    template <class U, class... Args> friend DispatchRef<U> makeDispatch(Args&&... args);
    DispatchWeakRef<T> self_;
};

namespace detail {
// The EnableDispatchRef base of an object, found whatever class the object names in it.
template <class U> EnableDispatchRef<U>* enableBaseOf(EnableDispatchRef<U>* object) noexcept {
    return object;
}
} // namespace detail

// Makes an object and its counts in one allocation.
template <class T, class... Args> DispatchRef<T> makeDispatch(Args&&... args) {
    auto* block = new detail::DispatchBlock<T>(std::forward<Args>(args)...);
    DispatchRef<T> made(block->object(), block);
    if constexpr (requires(T* object) { detail::enableBaseOf(object); }) {
        auto* base = detail::enableBaseOf(made.get());
        base->self_ = DispatchRef<typename std::remove_pointer_t<decltype(base)>::element_type>(made);
    }
    return made;
}
using DispatchPtr = DispatchRef<IDispatchObject>;

} // namespace quelvar::automation

// Keeps object references inside QVariant's own storage instead of a heap block per reference.
Q_DECLARE_TYPEINFO(quelvar::automation::DispatchPtr, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(quelvar::automation::DispatchPtr)

namespace quelvar::automation {

// The object a variant refers to, or null when it holds no object reference.
inline const DispatchPtr* dispatchOf(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<DispatchPtr>() ? static_cast<const DispatchPtr*>(v.constData())
                                                              : nullptr;
}

inline QVariant dispatchVariant(DispatchPtr object) {
    return QVariant::fromValue(std::move(object));
}

} // namespace quelvar::automation
