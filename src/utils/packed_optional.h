#pragma once
#include <QtGlobal>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

// An optional number in the number's own eight bytes (std::optional needs
// sixteen): "no value" is one bit pattern that no value of the record can
// take. Reads and writes like std::optional<T> and converts to and from it.
//
//   double: a signalling NaN with a payload of its own; records never hold a
//           NaN (non-finite numbers are kept out of them), so none is lost.
//   qint64: the lowest 64-bit integer, which no count or rate reaches.
template <typename T>
struct PackedOptionalTraits;

template <>
struct PackedOptionalTraits<double>
{
    static constexpr std::uint64_t kEmptyBits = 0x7FF4'0000'7E57'0B0EULL;
    static constexpr double empty() noexcept { return std::bit_cast<double>(kEmptyBits); }
    static constexpr bool isEmpty(double v) noexcept { return std::bit_cast<std::uint64_t>(v) == kEmptyBits; }
};

template <>
struct PackedOptionalTraits<qint64>
{
    static constexpr qint64 empty() noexcept { return std::numeric_limits<qint64>::min(); }
    static constexpr bool isEmpty(qint64 v) noexcept { return v == empty(); }
};

template <typename T>
class PackedOptional
{
    using Traits = PackedOptionalTraits<T>;

public:
    using value_type = T;

    constexpr PackedOptional() noexcept : m_value(Traits::empty()) {}
    constexpr PackedOptional(std::nullopt_t) noexcept : m_value(Traits::empty()) {}
    constexpr PackedOptional(T value) noexcept : m_value(value) {}
    constexpr PackedOptional(const std::optional<T> &value) noexcept : m_value(value ? *value : Traits::empty()) {}

    constexpr bool has_value() const noexcept { return !Traits::isEmpty(m_value); }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr const T &operator*() const noexcept { return m_value; }
    constexpr T &operator*() noexcept { return m_value; }
    constexpr const T *operator->() const noexcept { return &m_value; }
    constexpr T value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    template <typename U>
    constexpr T value_or(U &&fallback) const
    {
        return has_value() ? m_value : static_cast<T>(std::forward<U>(fallback));
    }
    constexpr void reset() noexcept { m_value = Traits::empty(); }
    constexpr T &emplace(T value) noexcept { return m_value = value; }
    constexpr operator std::optional<T>() const noexcept
    {
        return has_value() ? std::optional<T>(m_value) : std::nullopt;
    }

    // As std::optional compares: both empty, or both set and equal values.
    friend constexpr bool operator==(const PackedOptional &a, const PackedOptional &b) noexcept
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }
    friend constexpr bool operator==(const PackedOptional &a, const std::optional<T> &b) noexcept
    {
        return a == PackedOptional(b);
    }
    friend constexpr bool operator==(const PackedOptional &a, std::nullopt_t) noexcept { return !a.has_value(); }
    template <typename U>
        requires std::is_arithmetic_v<U>
    friend constexpr bool operator==(const PackedOptional &a, const U &b) noexcept
    {
        return a.has_value() && a.m_value == b;
    }

    // Ordered as std::optional orders: no value before every value.
    friend constexpr bool operator<(const PackedOptional &a, const PackedOptional &b) noexcept
    {
        return b.has_value() && (!a.has_value() || a.m_value < b.m_value);
    }
    friend constexpr bool operator>(const PackedOptional &a, const PackedOptional &b) noexcept { return b < a; }
    friend constexpr bool operator<=(const PackedOptional &a, const PackedOptional &b) noexcept
    {
        return !a.has_value() || (b.has_value() && a.m_value <= b.m_value);
    }
    friend constexpr bool operator>=(const PackedOptional &a, const PackedOptional &b) noexcept { return b <= a; }

private:
    T m_value;
};

using OptionalNumber = PackedOptional<double>;
using OptionalWhole = PackedOptional<qint64>;

static_assert(sizeof(OptionalNumber) == 8 && sizeof(OptionalWhole) == 8);
