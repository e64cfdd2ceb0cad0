#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

#include <initializer_list>
#include <memory>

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
// apartment, so its count needs no atomic operations: two of them per cell were a tenth of a bulk fill.
template <class T> using DispatchRef = std::__shared_ptr<T, __gnu_cxx::_S_single>;
template <class T> using DispatchWeakRef = std::__weak_ptr<T, __gnu_cxx::_S_single>;
template <class T> using EnableDispatchRef = std::__enable_shared_from_this<T, __gnu_cxx::_S_single>;
template <class T, class... Args> DispatchRef<T> makeDispatch(Args&&... args) {
    return std::__make_shared<T, __gnu_cxx::_S_single>(std::forward<Args>(args)...);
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
