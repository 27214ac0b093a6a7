// Probes the game server, then hands the window over to it or offers a retry.
const SERVER = "@VELKARITHE_SERVER@";
const es = (navigator.language || "").toLowerCase().startsWith("es");

if (es) {
  document.getElementById("msg").textContent =
    "El servidor está apagado ahora. Probá de nuevo en un rato.";
  document.getElementById("retry").textContent = "Reintentar";
}

async function go() {
  const wait = document.getElementById("wait");
  const off = document.getElementById("off");
  wait.classList.remove("hidden");
  off.classList.add("hidden");
  const controller = new AbortController();
  setTimeout(() => controller.abort(), 8000);
  try {
    await fetch(SERVER + "/", { mode: "no-cors", cache: "no-store", signal: controller.signal });
  } catch {
    wait.classList.add("hidden");
    off.classList.remove("hidden");
    return;
  }
  location.replace(SERVER + "/");
}

document.getElementById("retry").addEventListener("click", go);
go();
