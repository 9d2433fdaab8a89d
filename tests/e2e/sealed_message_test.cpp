// Sealed WS-Management messages between two real GSS contexts: they come
// back intact, and a changed byte, a wrong declared length or a broken frame
// is refused rather than passed on.
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "e2e/kdc_fixture.hpp"
#include "net/kerberos/gss_error.hpp"
#include "net/kerberos/login.hpp"
#include "net/kerberos/sealed_message.hpp"

namespace {

struct Pair {
  gss_ctx_id_t client = GSS_C_NO_CONTEXT, server = GSS_C_NO_CONTEXT;
  ~Pair() {
    OM_uint32 minor = 0;
    gss_delete_sec_context(&minor, &client, GSS_C_NO_BUFFER);
    gss_delete_sec_context(&minor, &server, GSS_C_NO_BUFFER);
  }
};

// A client context from a real login, accepted with the service's keytab.
void establish(const e2e::Kdc& kdc, Pair& p) {
  net::kerberos::LoginOptions o{kdc.user(), kdc.realm(), kdc.password(), "", kdc.krb5Config(), "127.0.0.1"};
  auto login = net::kerberos::Login::Open(o);
  OM_uint32 minor = 0;
  gss_buffer_desc token = GSS_C_EMPTY_BUFFER, reply = GSS_C_EMPTY_BUFFER;
  OM_uint32 flags = GSS_C_MUTUAL_FLAG | GSS_C_SEQUENCE_FLAG | GSS_C_CONF_FLAG | GSS_C_INTEG_FLAG;
  ASSERT_FALSE(GSS_ERROR(gss_init_sec_context(&minor, login->Credential(), &p.client, login->Target(),
                                              net::kerberos::SpnegoMech(), flags, 0, GSS_C_NO_CHANNEL_BINDINGS,
                                              GSS_C_NO_BUFFER, nullptr, &token, nullptr, nullptr)));
  gss_key_value_element_desc element{"keytab", kdc.keytab().c_str()};
  gss_key_value_set_desc store{1, &element};
  gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
  ASSERT_FALSE(GSS_ERROR(gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET,
                                               GSS_C_ACCEPT, &store, &cred, nullptr, nullptr)));
  OM_uint32 major = gss_accept_sec_context(&minor, &p.server, cred, &token, GSS_C_NO_CHANNEL_BINDINGS, nullptr,
                                           nullptr, &reply, nullptr, nullptr, nullptr);
  ASSERT_EQ(major, GSS_S_COMPLETE) << net::kerberos::GssErrorText(major, minor);
  major = gss_init_sec_context(&minor, login->Credential(), &p.client, login->Target(), net::kerberos::SpnegoMech(),
                               flags, 0, GSS_C_NO_CHANNEL_BINDINGS, &reply, nullptr, &token, nullptr, nullptr);
  ASSERT_EQ(major, GSS_S_COMPLETE) << net::kerberos::GssErrorText(major, minor);
  gss_release_buffer(&minor, &token);
  gss_release_buffer(&minor, &reply);
  gss_release_cred(&minor, &cred);
}

std::string unsealError(gss_ctx_id_t ctx, const std::string& body) {
  try {
    net::kerberos::UnsealBody(ctx, body);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(SealedMessage, RoundTripAndRefusals) {
  e2e::Kdc kdc;
  ASSERT_TRUE(kdc.ok()) << kdc.error();
  Pair p;
  establish(kdc, p);
  if (HasFatalFailure()) return;

  const std::string envelope = "<s:Envelope>" + std::string(5000, 'x') + "</s:Envelope>";
  std::string sealed = net::kerberos::SealEnvelope(p.client, envelope);
  EXPECT_EQ(sealed.find(std::string(5000, 'x')), std::string::npos);  // really encrypted
  EXPECT_EQ(net::kerberos::UnsealBody(p.server, sealed), envelope);
  // And the other way, as the host answers.
  EXPECT_EQ(net::kerberos::UnsealBody(p.client, net::kerberos::SealEnvelope(p.server, "<answer/>")), "<answer/>");

  std::string tampered = net::kerberos::SealEnvelope(p.client, envelope);
  tampered[tampered.size() - 100] ^= 1;
  EXPECT_TRUE(unsealError(p.server, tampered).starts_with("GSS unwrap: ")) << unsealError(p.server, tampered);

  std::string lying = net::kerberos::SealEnvelope(p.client, envelope);
  std::string declared = "Length=" + std::to_string(envelope.size());
  lying.replace(lying.find(declared), declared.size(), "Length=12");
  EXPECT_EQ(unsealError(p.server, lying),
            "sealed message: length " + std::to_string(envelope.size()) + " differs from the declared 12");

  struct Case {
    std::string body, error;
  } broken[] = {
      {"<s:Envelope/>", "sealed message: missing boundary"},
      {"--Encrypted Boundary\r\n\tContent-Type: application/HTTP-SPNEGO-session-encrypted\r\n", "sealed message: missing data part"},
      {"--Encrypted Boundary\r\nLength=3\r\n--Encrypted Boundary\r\n\tContent-Type: application/octet-stream\r\n\xff\xff\xff\x7f",
       "sealed message: signature longer than the frame"},
  };
  for (const auto& c : broken) EXPECT_EQ(unsealError(p.server, c.body), c.error) << c.body;
}

}  // namespace
