/*
 * Builds throwaway X.509 certificates with OpenSSL and hands them out as PEM text. make_test_ca
 * produces a self-signed CA, and make_server_certificate reads that CA back from its PEM to sign a
 * certificate for the given names and addresses. Both start from new_certificate, which fills in
 * the common fields, then set the issuer, add extensions and sign as the last step. OpenSSL
 * objects are held in unique_ptr types with matching deleters, and failures tested through check
 * end in an exception.
 */
#include "test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace quilvane::test {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Turns a failed OpenSSL step into a runtime_error whose text names the step, so a test stops at
// the cause and not at a later null pointer.
void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test PKI: ") + what);
    }
}

Key new_key() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The BIO reads straight from the string's memory without copying it, so pem must outlive the
// returned BIO. read_key and read_cert keep to this by using it only within their own scope.
Bio memory_bio(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    check(bio != nullptr, "memory BIO");
    return bio;
}

Key read_key(const std::string& pem) {
    const Bio bio = memory_bio(pem);
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "reading key");
    return key;
}

Cert read_cert(const std::string& pem) {
    const Bio bio = memory_bio(pem);
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(cert != nullptr, "reading certificate");
    return cert;
}

// The pointer from BIO_get_mem_data still belongs to the BIO. The text is therefore copied out
// with its explicit length, before the caller's BIO is freed.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string key_pem(EVP_PKEY* key) {
    const Bio bio(BIO_new(BIO_s_mem()));
    // The null cipher and password arguments mean that the key is written unencrypted, which lets
    // read_key load it without a passphrase.
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
          "writing key");
    return bio_text(bio.get());
}

std::string cert_pem(X509* cert) {
    const Bio bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), cert), "writing certificate");
    return bio_text(bio.get());
}

// Returns an unsigned certificate with no issuer and no extensions yet. The caller must add those
// before signing. X509_set_pubkey takes its own reference, so the caller remains the owner of key.
Cert new_certificate(const std::string& common_name, EVP_PKEY* key) {
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    // X.509 versions are stored counting from zero, so 2 means version 3, the one that allows
    // extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the serial within 63 bits. A first byte of 0xff becomes 0x7f, so
    // the DER integer needs no extra leading zero byte to stay positive.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Validity runs from one hour ago to 24 hours ahead. The early start lets a peer whose clock
    // is slightly behind accept a certificate made just now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    X509_set_pubkey(cert.get(), key);
    return cert;
}

// Builds one extension from OpenSSL's configuration syntax. The context supplies the subject for
// values such as "hash" and the issuer for "keyid:always". X509_add_ext stores a copy, so the
// local extension is still freed here.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, ExtFree> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    check(extension && X509_add_ext(cert, extension.get(), -1), "extension");
}

}  // namespace

TestCertificate make_test_ca(const std::string& common_name) {
    const Key key = new_key();
    const Cert cert = new_certificate(common_name, key.get());
    // Issuer and subject names must be equal for a self-signed certificate, and the signature
    // below is made with the certificate's own key.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    add_extension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The hash is taken from the public key, which new_certificate has already set. Server
    // certificates need this identifier in the CA, because their "keyid:always" extension copies
    // it and fails without it.
    add_extension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing CA");
    return {cert_pem(cert.get()), key_pem(key.get())};
}

TestCertificate make_server_certificate(const TestCertificate& ca,
                                        const std::vector<std::string>& dns_names,
                                        const std::vector<std::string>& ip_addresses) {
    const Key ca_key = read_key(ca.key_pem);
    const Cert ca_cert = read_cert(ca.cert_pem);
    const Key key = new_key();
    // The first DNS name becomes the common name, or the first IP address when there are no DNS
    // names. With both lists empty, at(0) throws std::out_of_range.
    const std::string common_name = dns_names.empty() ? ip_addresses.at(0) : dns_names.front();
    const Cert cert = new_certificate(common_name, key.get());
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca_cert.get()));
    std::string alt_names;
    for (const std::string& dns : dns_names) {
        alt_names += (alt_names.empty() ? "DNS:" : ",DNS:") + dns;
    }
    for (const std::string& ip : ip_addresses) {
        alt_names += (alt_names.empty() ? "IP:" : ",IP:") + ip;
    }
    add_extension(cert.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), ca_cert.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), ca_cert.get(), NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), ca_cert.get(), NID_subject_alt_name, alt_names);
    add_extension(cert.get(), ca_cert.get(), NID_authority_key_identifier, "keyid:always");
    // The signature covers the names, dates, key and extensions, so it has to come after all of
    // them; a later change would make it invalid. The CA's key signs, while the returned key is
    // the server's own.
    check(X509_sign(cert.get(), ca_key.get(), EVP_sha256()) > 0, "signing server certificate");
    return {cert_pem(cert.get()), key_pem(key.get())};
}

}  // namespace quilvane::test
