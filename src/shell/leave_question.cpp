/*
 * Picks the texts of the question asked on closing, and times closes so that a quick second one
 * does not ask again.
 */
#include "shell/leave_question.h"

#include "shell/languages.h"

namespace velk::shell {

namespace {

constexpr leave_question ENGLISH{
    "Leave the game?",
    "The game asks you to stay: what you are doing may be lost.",
    "Stay",
    "Leave",
};
constexpr leave_question SPANISH{
    "¿Salir del juego?",
    "El juego te pide que te quedes: podrías perder lo que estás haciendo.",
    "Quedarse",
    "Salir",
};

}  // namespace

leave_question leave_question_for(std::string_view language) {
  return speaks_spanish(language) ? SPANISH : ENGLISH;
}

bool close_asks::ask(clock::time_point now) {
  // After a close at 0 ms, one at 2999 ms does not ask, but one at 3000 ms does.
  const bool soon = last_ && now - *last_ < ASK_AGAIN_AFTER;
  last_ = now;
  return !soon;
}

}  // namespace velk::shell
