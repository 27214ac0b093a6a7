// The builder only collects the program's facilities; building is the backend's.
// A built application only holds the backend's state.
#include <memory>
#include <utility>

#include "shell/backend.h"
#include "shell/facilities.h"
#include "shell/shell.h"

namespace velk::shell {

built_app::built_app(std::unique_ptr<detail::built_state> state) : state_(std::move(state)) {}
built_app::built_app(built_app&&) noexcept = default;
built_app& built_app::operator=(built_app&&) noexcept = default;
built_app::~built_app() = default;

builder::builder() : state_(std::make_unique<detail::builder_state>()) {}
builder::~builder() = default;

builder& builder::single_instance() {
  state_->facilities.emplace_back(single_instance_facility{});
  return *this;
}

builder& builder::url_opener(opener_page_script script) {
  state_->facilities.emplace_back(url_opener_facility{script});
  return *this;
}

}  // namespace velk::shell
