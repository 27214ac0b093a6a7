# The built-in game server origin must be an origin in its serialised form, exactly as a page of that
# server reports it in location.origin: https with a lower-case host (and a port only when it is not
# the default), or http for loopback test and demo servers. Anything else would make the start page,
# the bridge script and the navigation filter disagree, so configure stops here.
function(velk_check_server_origin value)
  set(label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
  set(domain "${label}(\\.${label})*")
  set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")
  set(port "(:[1-9][0-9]*)?")
  set(ok FALSE)
  if(value MATCHES "^https://(${domain}|${octet}\\.${octet}\\.${octet}\\.${octet})${port}$")
    set(ok TRUE)
    set(default_port 443)
  elseif(value MATCHES "^http://(localhost|127\\.${octet}\\.${octet}\\.${octet}|\\[::1\\])${port}$")
    set(ok TRUE)
    set(default_port 80)
  endif()
  if(ok AND value MATCHES ":([0-9]+)$")
    set(p "${CMAKE_MATCH_1}")
    if(p GREATER 65535 OR p EQUAL default_port)
      set(ok FALSE)
    endif()
  endif()
  if(ok AND value MATCHES "^https://([0-9.]+)(:|$)" AND NOT value MATCHES "^https://${octet}\\.${octet}\\.${octet}\\.${octet}(:|$)")
    set(ok FALSE)
  endif()
  if(NOT ok)
    message(FATAL_ERROR
      "VELKARITHE_SERVER='${value}' is not a serialised origin: use https://HOST[:PORT] with a lower-case "
      "host and no path or trailing '/', or http:// with localhost or a loopback address for local servers.")
  endif()
endfunction()
