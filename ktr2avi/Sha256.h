// SHA-256 by the platform's own implementation (OpenSSL's libcrypto on
// Linux, CNG's bcrypt.dll on Windows), for the report's hashes: of the
// recordings as read, of the outputs as written, and of the pictures'
// coded slices (each as its size in four bytes, most significant first,
// then its bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(const void* data, size_t size);
    // A coded slice, as the digest of the pictures takes it.
    void AddUnit(const uint8_t* unit, size_t size) {
        const uint8_t length[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                   static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
        Add(length, sizeof length);
        Add(unit, size);
    }
    // The hash in lowercase hex, as sha256sum prints it; the hasher is spent.
    std::string Hex();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The SHA-256 of a file's bytes; "" when it cannot be read.
std::string FileSha256(const std::string& path);
