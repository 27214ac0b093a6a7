// The installer's check of a downloaded program before it runs it:
//   signature_check FILE
// exits 0 only when FILE carries an embedded Authenticode signature that Windows verifies and
// trusts (WinVerifyTrust, no UI, revocation checked for the whole chain) and whose signer
// certificate names "Microsoft Corporation" as its organisation; 1 when it does not, 2 when it is
// run without a file. Anything not positively trusted counts as untrusted.
// clang-format off
#include <windows.h>  // first: the other system headers need its types
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int EXIT_TRUSTED = 0;
constexpr int EXIT_UNTRUSTED = 1;
constexpr int EXIT_USAGE = 2;
constexpr wchar_t PUBLISHER[] = L"Microsoft Corporation";

CRYPT_PROVIDER_SGNR* signer_of(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  return provider == nullptr ? nullptr : WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
}

// The chain WinVerifyTrust built must pass the Authenticode chain policy itself. On Windows this
// repeats what WinVerifyTrust did; Wine 8's WinVerifyTrust returns success for a chain that ends in
// an untrusted root, and reports that only in the chain's own status.
bool chain_trusted(const CRYPT_PROVIDER_SGNR* signer) {
  if (signer == nullptr || signer->pChainContext == nullptr) {
    std::fputs("signature_check: no chain\n", stderr);
    return false;
  }
  CERT_CHAIN_POLICY_PARA para = {};
  para.cbSize = sizeof para;
  CERT_CHAIN_POLICY_STATUS status = {};
  status.cbSize = sizeof status;
  const BOOL ran = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE,
                                                    signer->pChainContext, &para, &status);
  std::fprintf(stderr, "signature_check: chain status 0x%08lx, policy %d 0x%08lx\n",
               signer->pChainContext->TrustStatus.dwErrorStatus, ran, status.dwError);
  return ran != FALSE && status.dwError == 0 &&
         signer->pChainContext->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR;
}

// The organisation of the certificate that signed the file, read from the same verification's
// state, so that it is the very certificate WinVerifyTrust checked.
std::wstring signer_organisation(const CRYPT_PROVIDER_SGNR* signer) {
  if (signer == nullptr || signer->csCertChain == 0 || signer->pasCertChain == nullptr ||
      signer->pasCertChain[0].pCert == nullptr) {
    return {};
  }
  wchar_t name[256] = {};
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the API's parameter is untyped
  void* attribute = const_cast<char*>(szOID_ORGANIZATION_NAME);
  const DWORD length = CertGetNameStringW(signer->pasCertChain[0].pCert, CERT_NAME_ATTR_TYPE, 0,
                                          attribute, name, sizeof name / sizeof name[0]);
  return length > 1 ? std::wstring(name, length - 1) : std::wstring();
}

int check(const wchar_t* path) {
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path;
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // A revoked certificate anywhere in the chain fails, as does a chain whose revocation cannot be
  // learnt: the file was downloaded moments ago, so the revocation lists are reachable too.
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the documented "no window" value
  const auto no_window = static_cast<HWND>(INVALID_HANDLE_VALUE);
  const LONG status = WinVerifyTrust(no_window, &action, &data);
  const CRYPT_PROVIDER_SGNR* signer =
      status == ERROR_SUCCESS ? signer_of(data.hWVTStateData) : nullptr;
  const bool microsoft =
      status == ERROR_SUCCESS && chain_trusted(signer) && signer_organisation(signer) == PUBLISHER;
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(no_window, &action, &data);
  std::fprintf(stderr, "signature_check: WinVerifyTrust 0x%08lx, %s\n",
               static_cast<unsigned long>(status), microsoft ? "Microsoft" : "not trusted");
  return microsoft ? EXIT_TRUSTED : EXIT_UNTRUSTED;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 || argv[1][0] == L'\0') {
    std::fputs("usage: signature_check FILE\n", stderr);
    return EXIT_USAGE;
  }
  return check(argv[1]);
}
