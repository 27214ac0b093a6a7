// Stand-in for the web engine SDK's header, for builds made without the SDK: only the names and
// signatures the adapter uses, written from the public API reference. The interface identifiers are
// our own, so a stand-in build can never be mistaken for one that talks to a real runtime; in such
// a build the interfaces are implemented only by the test fakes.
#pragma once
#if defined(__GNUC__)
#pragma GCC system_header  // declares vendor-style COM interfaces (no virtual destructors)
#endif

#include <eventtoken.h>
#include <objidl.h>
#include <windows.h>

#if defined(_MSC_VER)
// Here the attribute on the struct itself is what __uuidof reads, so the second macro expands to
// nothing.
#define VELK_STANDIN_IID(text) __declspec(uuid(text))
#define VELK_STANDIN_UUID(type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)
#else
#define VELK_STANDIN_IID(text)
// Without that attribute the identifier is tied to the type by a separate declaration after the
// structs. Each interface therefore states its identifier twice, as text and as numbers, and the
// two must agree: a mismatch would make __uuidof differ between compilers with no build error.
#define VELK_STANDIN_UUID(type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  __CRT_UUID_DECL(type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)
#endif

// Passed by value to put_DefaultBackgroundColor. A braced initialiser fills the bytes in declared
// order, so the order is part of the contract.
struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

// The kinds of resource a filter in AddWebResourceRequestedFilter applies to; the one value here
// leaves the address pattern as the only restriction.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
};

// Named ahead because the handlers and the environment take pointers to interfaces that are
// defined further down.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceResponse;

// Has no methods beyond IUnknown, so a caller can pass an options object on but set nothing
// through this type.
struct VELK_STANDIN_IID("6eeef7c8-ea85-4d72-8793-cabc02437cb1") ICoreWebView2EnvironmentOptions
    : public IUnknown {};

// Implemented by the host and called back with the result of
// CreateCoreWebView2EnvironmentWithOptions. Look at errorCode before touching the pointer; by
// COM's rule for arguments it is lent for the call, so a host that keeps the environment takes a
// reference of its own.
struct VELK_STANDIN_IID("d8b3d443-cdb7-4f91-a7b6-6a2dd05e0940")
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Environment* createdEnvironment) = 0;
};

// The second step of start-up: the same pattern as the environment's handler, with the controller
// as the result.
struct VELK_STANDIN_IID("f27b7ee8-0626-4197-a7d8-5aae67720029")
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Controller* createdController) = 0;
};

struct VELK_STANDIN_IID("0330614f-9efd-49f2-88af-0d36720dc76d") ICoreWebView2Environment
    : public IUnknown {
  // The returned HRESULT says only whether the work was started; the controller, or a later
  // failure, arrives through the handler.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Unlike the controller, the response comes back at once through the out pointer, with a
  // reference the caller must release. It is then handed to put_Response.
  virtual HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) = 0;
};

// The view's place in its parent window: visibility, bounds and lifetime are set here, while pages
// and events belong to the ICoreWebView2 it gives out.
struct VELK_STANDIN_IID("83815528-f39b-4b17-a3ad-de9c4def612a") ICoreWebView2Controller
    : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
  // In the parent window's client coordinates, so the host has to set it again when that window is
  // resized.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  // Ends the view; releasing references alone is not the orderly way to shut it down.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

// Later additions come as a derived interface, leaving the base's method table as it was. Reach it
// with QueryInterface, which fails cleanly on a runtime without it; a plain cast would call past
// the end of the table.
struct VELK_STANDIN_IID("58515775-329c-45e8-bfe9-b01b681d321f") ICoreWebView2Controller2
    : public ICoreWebView2Controller {
  virtual HRESULT STDMETHODCALLTYPE
  put_DefaultBackgroundColor(COREWEBVIEW2_COLOR backgroundColor) = 0;
};

struct VELK_STANDIN_IID("ea125f89-172f-44b5-b3ed-b4f818b1d061") ICoreWebView2Settings
    : public IUnknown {};

// Obtained by QueryInterface on the object from get_Settings, since that method is typed to the
// base interface.
struct VELK_STANDIN_IID("f043b6f3-9e90-4ab2-8e3e-9e75535d2a70") ICoreWebView2Settings2
    : public ICoreWebView2Settings {
  virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR userAgent) = 0;
};

struct VELK_STANDIN_IID("5c373ab7-f16a-41e6-9ea1-d212dc7611fa")
    ICoreWebView2NavigationStartingEventArgs : public IUnknown {
  // As with the other LPWSTR* results here, the string is allocated for the caller, who frees it
  // with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  // A server redirect raises the event again for the new address with this set, so a check of
  // get_Uri covers each hop.
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;
  // Counts only if set before the handler returns, unless it is left alone: the navigation goes
  // ahead by default.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

struct VELK_STANDIN_IID("2395b128-916a-4f37-ab24-655560f1214b")
    ICoreWebView2NavigationStartingEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct VELK_STANDIN_IID("b4460b84-9e3e-4873-979b-18bf0976e329") ICoreWebView2WebResourceRequest
    : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
};

struct VELK_STANDIN_IID("595737fb-b7bf-4a8a-a64e-fced17ccecda") ICoreWebView2WebResourceResponse
    : public IUnknown {};

// Leaving put_Response uncalled lets the request go on as if there were no handler.
struct VELK_STANDIN_IID("9f92273b-d9c5-4736-9bc1-68b0452f9ae8")
    ICoreWebView2WebResourceRequestedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
};

struct VELK_STANDIN_IID("3b7b9793-3f4f-4a2f-9ec0-290011eba15e")
    ICoreWebView2WebResourceRequestedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct VELK_STANDIN_IID("283f3780-d6bf-4194-8166-61841717b7e8")
    ICoreWebView2WebMessageReceivedEventArgs : public IUnknown {
  // The address of the document that posted the message, as the engine records it; this is the
  // kind of value answer_message wants as its source, since page text could claim anything.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  // Fails when the page posted something other than a string, so the result must be checked before
  // the text is used.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;
};

struct VELK_STANDIN_IID("35f89b7f-c237-4789-b64e-953b741203dd")
    ICoreWebView2WebMessageReceivedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// Reports when the script is registered; until then a new document may be created without it, so a
// first navigation that needs the script waits for this call.
struct VELK_STANDIN_IID("d6dbfd8d-9c38-4700-9fb4-70cfaf2a6132")
    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};

// Calls go through the method table by position, so the declared order matters as much as the
// names: inserting or moving a method shifts the later ones, and callers and implementers must be
// built from the same declaration.
struct VELK_STANDIN_IID("c347653c-3e14-49a6-9d62-d4fd4c8d562b") ICoreWebView2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  // The token written here is the only handle for taking the handler off again. Each add_ method
  // pairs with the remove_ of the same event; a token from another event does not fit.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  // Affects documents created afterwards, not the one already loaded, and runs before the page's
  // own scripts.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  // Needed besides add_WebResourceRequested: without a matching filter that event is not raised.
  virtual HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  // Reaches the page as a message event whose data is a string. The entry script in
  // page_scripts.cpp ignores other types and parses the text as JSON, which is the form
  // answer_message produces.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
};

// The last two groups of the text form are split into bytes: "8793-cabc02437cb1" becomes 0x87,
// 0x93, 0xca, 0xbc and so on. No semicolons follow, as the macro expands to a whole declaration or
// to nothing.
VELK_STANDIN_UUID(ICoreWebView2EnvironmentOptions, 0x6eeef7c8, 0xea85, 0x4d72, 0x87, 0x93, 0xca,
                  0xbc, 0x02, 0x43, 0x7c, 0xb1)
VELK_STANDIN_UUID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0xd8b3d443, 0xcdb7,
                  0x4f91, 0xa7, 0xb6, 0x6a, 0x2d, 0xd0, 0x5e, 0x09, 0x40)
VELK_STANDIN_UUID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0xf27b7ee8, 0x0626,
                  0x4197, 0xa7, 0xd8, 0x5a, 0xae, 0x67, 0x72, 0x00, 0x29)
VELK_STANDIN_UUID(ICoreWebView2Environment, 0x0330614f, 0x9efd, 0x49f2, 0x88, 0xaf, 0x0d, 0x36,
                  0x72, 0x0d, 0xc7, 0x6d)
VELK_STANDIN_UUID(ICoreWebView2Controller, 0x83815528, 0xf39b, 0x4b17, 0xa3, 0xad, 0xde, 0x9c, 0x4d,
                  0xef, 0x61, 0x2a)
VELK_STANDIN_UUID(ICoreWebView2Controller2, 0x58515775, 0x329c, 0x45e8, 0xbf, 0xe9, 0xb0, 0x1b,
                  0x68, 0x1d, 0x32, 0x1f)
VELK_STANDIN_UUID(ICoreWebView2Settings, 0xea125f89, 0x172f, 0x44b5, 0xb3, 0xed, 0xb4, 0xf8, 0x18,
                  0xb1, 0xd0, 0x61)
VELK_STANDIN_UUID(ICoreWebView2Settings2, 0xf043b6f3, 0x9e90, 0x4ab2, 0x8e, 0x3e, 0x9e, 0x75, 0x53,
                  0x5d, 0x2a, 0x70)
VELK_STANDIN_UUID(ICoreWebView2, 0xc347653c, 0x3e14, 0x49a6, 0x9d, 0x62, 0xd4, 0xfd, 0x4c, 0x8d,
                  0x56, 0x2b)
VELK_STANDIN_UUID(ICoreWebView2NavigationStartingEventHandler, 0x2395b128, 0x916a, 0x4f37, 0xab,
                  0x24, 0x65, 0x55, 0x60, 0xf1, 0x21, 0x4b)
VELK_STANDIN_UUID(ICoreWebView2NavigationStartingEventArgs, 0x5c373ab7, 0xf16a, 0x41e6, 0x9e, 0xa1,
                  0xd2, 0x12, 0xdc, 0x76, 0x11, 0xfa)
VELK_STANDIN_UUID(ICoreWebView2WebResourceRequestedEventHandler, 0x3b7b9793, 0x3f4f, 0x4a2f, 0x9e,
                  0xc0, 0x29, 0x00, 0x11, 0xeb, 0xa1, 0x5e)
VELK_STANDIN_UUID(ICoreWebView2WebResourceRequestedEventArgs, 0x9f92273b, 0xd9c5, 0x4736, 0x9b,
                  0xc1, 0x68, 0xb0, 0x45, 0x2f, 0x9a, 0xe8)
VELK_STANDIN_UUID(ICoreWebView2WebResourceRequest, 0xb4460b84, 0x9e3e, 0x4873, 0x97, 0x9b, 0x18,
                  0xbf, 0x09, 0x76, 0xe3, 0x29)
VELK_STANDIN_UUID(ICoreWebView2WebResourceResponse, 0x595737fb, 0xb7bf, 0x4a8a, 0xa6, 0x4e, 0xfc,
                  0xed, 0x17, 0xcc, 0xec, 0xda)
VELK_STANDIN_UUID(ICoreWebView2WebMessageReceivedEventHandler, 0x35f89b7f, 0xc237, 0x4789, 0xb6,
                  0x4e, 0x95, 0x3b, 0x74, 0x12, 0x03, 0xdd)
VELK_STANDIN_UUID(ICoreWebView2WebMessageReceivedEventArgs, 0x283f3780, 0xd6bf, 0x4194, 0x81, 0x66,
                  0x61, 0x84, 0x17, 0x17, 0xb7, 0xe8)
VELK_STANDIN_UUID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 0xd6dbfd8d,
                  0x9c38, 0x4700, 0x9f, 0xb4, 0x70, 0xcf, 0xaf, 0x2a, 0x61, 0x32)

// The loader's two entry points; in a stand-in build the test fakes define them.
STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
// Creates nothing, so it can be used to find out whether a runtime is present before an
// environment is asked for. On success the caller frees the version string with CoTaskMemFree.
STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder,
                                                    LPWSTR* versionInfo);
