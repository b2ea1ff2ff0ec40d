// Little-endian building and bounds-checked reading of byte blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kyt::host {

// Appends values to a growing buffer without padding. Size gives the offset at which the next
// value will land, and Take moves the buffer out, so it should be the last call.
class ByteWriter {
  public:
    void U16(uint16_t value) { Put(value, 2); }
    void U32(uint32_t value) { Put(value, 4); }
    void U64(uint64_t value) { Put(value, 8); }
    void Bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }
    void Ansi(const std::string& text) {  // with its terminator
        Bytes(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1);
    }
    void Utf16(const std::u16string& text) {  // no terminator
        for (char16_t c : text) {
            U16(c);
        }
    }
    size_t Size() const { return out_.size(); }
    std::vector<uint8_t> Take() { return std::move(out_); }

  private:
    // Emits the low byte first, whatever the host's byte order: 0x1234 with 2 bytes becomes 34 12.
    void Put(uint64_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    std::vector<uint8_t> out_;
};

// Every read checks that it stays inside [0, size); a failed read leaves the position.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Left() const { return size_ - pos_; }
    bool Skip(size_t count) {
        // Comparing with Left, rather than adding to pos_, cannot overflow for a huge count from a
        // file. It also keeps pos_ at or below size_, which Left's subtraction relies on.
        if (count > Left()) {
            return false;
        }
        pos_ += count;
        return true;
    }
    bool U16(uint16_t& value) { return Get(value, 2); }
    bool U32(uint32_t& value) { return Get(value, 4); }
    bool U64(uint64_t& value) { return Get(value, 8); }
    // Hands out a pointer into the caller's buffer without copying, so that buffer must outlive
    // its use.
    bool Bytes(size_t count, const uint8_t*& at) {
        if (count > Left()) {
            return false;
        }
        at = data_ + pos_;
        pos_ += count;
        return true;
    }

  private:
    template <typename T>
    bool Get(T& value, size_t bytes) {
        // On failure the value is left untouched too, not only the position.
        if (bytes > Left()) {
            return false;
        }
        uint64_t result = 0;
        for (size_t i = 0; i < bytes; ++i) {
            result |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
        }
        value = static_cast<T>(result);
        pos_ += bytes;
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace kyt::host
