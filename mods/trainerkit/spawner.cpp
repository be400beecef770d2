// Trainer Kit's spawn panel: every spawnable vehicle model and every weapon
// as cards, filtered by a typed search, spawned or given on a click or on
// Return.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "trainerkit.h"
#include "zoq_ui.h"

namespace {

// Keeps the spawn panel's state in one Spawner sp and draws it each HUD pass through
// tk_draw_spawner: panel, header, search box, grid, scroll, cards and footer, in that order.
// sp.shown holds entries, a vehicle as its model number and a weapon as its id plus kWeaponBase,
// so one int array serves both kinds and spawn tells them apart. refilter rebuilds that list when
// the panel opens or the typed filter changes. Opening, closing and focusing the search each call
// tk_update_game_input, which withholds the game's input while the search takes typing or the free
// camera is on.
const int kMaxShown = 560;
const int kWeaponBase = 65536;  // a weapon's entry is its id + this
const size_t kFilterMax = 31;   // bytes of search text

const uint32_t kWhite = 0xF8F8F8FFu, kGrey = 0x808080FFu, kPanel = 0x010101F2u, kLine = 0x121212FFu;
const uint32_t kCard = 0x121212FFu, kCardHover = 0xF8F8F866u, kHoverFill = 0x060606FFu, kRing = 0x9E9E9EFFu;

struct Spawner {
  int open = 0;
  int search_focused = 0;
  char filter[kFilterMax + 1] = {};
  // Entries in display order; only the first shown_count are set.
  int shown[kMaxShown];
  int shown_count = 0;
  // scroll is the offset drawn and scroll_target the one wheel or drag asked for; scroll eases
  // towards it.
  float scroll = 0, scroll_target = 0;
};

Spawner sp;

struct Box {
  float x, y, w, h;
  // Half-open on the right and bottom, so boxes that meet edge to edge never both contain a point.
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// ASCII only; bytes above 127 pass unchanged, so UTF-8 letters compare byte for byte.
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Whether needle occurs in haystack, ignoring ASCII case.
bool contains_nocase(const char* haystack, const char* needle) {
  const size_t n = strlen(needle);
  for (const char* h = haystack; *h; ++h) {
    size_t i = 0;
    while (i < n && h[i] && lower(h[i]) == lower(needle[i])) ++i;
    if (i == n) return true;
  }
  // An empty needle matches even an empty haystack, where the loop never runs.
  return n == 0;
}

bool vehicle_matches(int model) {
  if (!sp.filter[0]) return true;
  const char* name = tk.api->vehicle_name(model);
  if (name && contains_nocase(name, sp.filter)) return true;
  char number[16];
  snprintf(number, sizeof number, "%d", model);
  // A number matches only whole: filter "12" finds model 12 but not 120, while names match on any
  // part.
  return strcmp(number, sp.filter) == 0;
}

const char* weapon_name(int id) { return TK_OFFERS(weapon_name) ? tk.api->weapon_name(id) : nullptr; }

bool weapon_matches(int id) {
  if (!sp.filter[0]) return true;
  const char* name = weapon_name(id);
  if (name && contains_nocase(name, sp.filter)) return true;
  // Typing any part of "weapon" lists every weapon, even those with no name.
  return contains_nocase("weapon", sp.filter);
}

// Without all three slots the list holds vehicles only.
bool weapons_offered() { return TK_OFFERS(give_weapon) && TK_OFFERS(weapon_count) && TK_OFFERS(weapon_valid); }

// Vehicles first, then weapons, at most kMaxShown in all.
void refilter() {
  const ZoqApi* a = tk.api;
  sp.shown_count = 0;
  const int vehicles = a->vehicle_count();
  // Vehicles fill first, so once 560 vehicles match, no weapon is listed.
  for (int model = 0; model < vehicles && sp.shown_count < kMaxShown; ++model)
    if (a->vehicle_spawnable(model) && vehicle_matches(model)) sp.shown[sp.shown_count++] = model;
  if (!weapons_offered()) return;
  const int weapons = a->weapon_count();
  for (int id = 0; id < weapons && sp.shown_count < kMaxShown; ++id)
    if (a->weapon_valid(id) && weapon_matches(id)) sp.shown[sp.shown_count++] = id + kWeaponBase;
}

void spawn(int entry) {
  const ZoqApi* a = tk.api;
  if (entry < kWeaponBase) {
    const char* name = a->vehicle_name(entry);
    if (!name) name = "vehicle";
    if (a->spawn_vehicle(entry)) tk_message("Spawned %s", name);
    else tk_message("Could not spawn %s", name);
    return;
  }
  const int id = entry - kWeaponBase;
  const char* name = weapon_name(id);
  if (!name) name = "weapon";
  if (TK_OFFERS(give_weapon) && a->give_weapon(id, 0)) tk_message("Got %s (Q / E to switch)", name);
  else tk_message("Could not give %s", name);
}

void open_panel() {
  // Each opening starts with an empty filter, the search focused and the list at the top.
  sp.open = sp.search_focused = 1;
  sp.filter[0] = 0;
  refilter();
  sp.scroll = sp.scroll_target = 0;
}

bool is_continuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

// The bytes of the UTF-8 character that starts with this byte.
size_t character_length(unsigned char lead) {
  // A stray continuation byte, 0x80 to 0xBF, counts as 1.
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Applies this frame's typed bytes to the filter; true when it changed.
// A character is added whole or not at all, so the filter stays UTF-8.
bool edit_filter(const char* typed) {
  bool changed = false;
  size_t len = strlen(sp.filter);
  for (const char* p = typed ? typed : ""; *p;) {
    const unsigned char c = (unsigned char)*p;
    if (c == 8) {
      // A whole character: its continuation bytes and its lead byte.
      while (len > 0 && is_continuation(sp.filter[len - 1])) --len;
      if (len > 0) --len;
      changed = true;
      ++p;
      continue;
    }
    size_t n = 1;
    if (c >= 0xC0)
      while (n < character_length(c) && is_continuation(p[n])) ++n;
    // Control bytes are skipped, and a character that would pass 31 bytes is dropped whole: with
    // 30 bytes held, a 2-byte é is refused.
    if (c >= 32 && len + n <= kFilterMax) {
      memcpy(sp.filter + len, p, n);
      len += n;
      changed = true;
    }
    p += n;
  }
  sp.filter[len] = 0;
  return changed;
}

// Text at a pixel size shortened to a width; the width drawn, or 0.
float draw_fitted(float x, float y, float size, float spacing, int flags, uint32_t colour, const char* text,
                  float width) {
  char fitted[ZOQ_UI_FIT_BUFFER];
  float drawn = 0;
  // zoq_ui_fit gives 0 when not even the first letter and the ellipsis fit, or the table lacks
  // text slots; nothing is drawn and the width is 0.
  if (!zoq_ui_fit(tk.api, fitted, text, width, size, spacing, flags)) return 0;
  zoq_ui_draw_text(tk.api, x, y, size, spacing, flags, colour, fitted);
  // Measured from the shortened text, so callers can place what follows it.
  zoq_ui_measure(tk.api, size, spacing, flags, fitted, &drawn);
  return drawn;
}

float measure(float size, float spacing, int flags, const char* text) {
  float w = 0;
  zoq_ui_measure(tk.api, size, spacing, flags, text, &w);
  return w;
}

void hline(float x, float y, float w) { tk.api->rect(x, y, w, 1, kLine); }

Box panel_box() {
  const ZoqApi* a = tk.api;
  const float sw = (float)a->screen_width(), sh = (float)a->screen_height();
  float w;
  if (!a->menu_is_open()) {
    // Without the menu the panel takes at most half the screen less 12 px.
    w = fminf(640, sw / 2 - 12);
  } else {
    // Leaves room for a menu 60% of the screen wide, between 520 and 860 px: at 1280 wide the menu
    // is 768 and the panel 1280 - 12 - 792 = 476.
    float menu = fminf(fmaxf(0.6f * sw, 520), 860);
    menu = fminf(menu, sw - 24);
    w = fminf(640, sw - 12 - (menu + 24));
  }
  // Below 300 px the panel widens to 300, or the screen less 24 if that is smaller.
  if (w < 300) w = fminf(300, sw - 24);
  // The top clears a line of 1.5-scale text plus 28 px; the panel sits 12 px from the right and 42
  // px above the bottom.
  const float top = a->line_height(1.5f) + 28;
  return {sw - 12 - w, top, w, sh - 42 - top};
}

// A small cross of single pixels, two diagonals of 7.
void cross(float cx, float cy, uint32_t colour) {
  for (int i = -3; i <= 3; ++i) {
    tk.api->rect(cx + i, cy + i, 1, 1, colour);
    tk.api->rect(cx + i, cy - i, 1, 1, colour);
  }
}

// The header; false when its close button was clicked.
bool header(const Box& p, const TkUi& ui) {
  const float close_x = p.x + p.w - 36, close_y = p.y + 6;
  const float title_w = draw_fitted(p.x + 16, p.y + 14, 11, 0.3f, 3, kWhite, "Spawn", close_x - (p.x + 16) - 12);
  char count[16];
  snprintf(count, sizeof count, "%d", sp.shown_count);
  const float pill_x = p.x + 16 + title_w + 12, pill_w = measure(10, 0.05f, 0, count) + 16;
  // The result count appears only if it fits between the title and the close button with 12 px to
  // spare.
  if (pill_x + pill_w + 12 <= close_x) {
    zoq_ui_round_frame(tk.api, pill_x, p.y + 9.5f, pill_w, 21, 10.5f, 1, kLine);
    zoq_ui_draw_text(tk.api, pill_x + 8, p.y + 12.5f, 10, 0.05f, 0, kGrey, count);
  }
  const float dx = ui.mouse_x - (close_x + 14), dy = ui.mouse_y - (close_y + 14);
  // Hover is a circle of radius 14 around the button's centre, not its square.
  const bool hovered = dx * dx + dy * dy <= 14 * 14;
  if (hovered) zoq_ui_round_rect(tk.api, close_x, close_y, 28, 28, 14, kHoverFill);
  cross(close_x + 14, close_y + 14, hovered ? kWhite : kGrey);
  hline(p.x, p.y + 40, p.w);
  // The click is handled after drawing; the false return stops the rest of the panel for this
  // pass.
  if (hovered && ui.clicked) {
    tk_close_spawner();
    return false;
  }
  return true;
}

void search_box(const Box& b, const TkUi& ui) {
  const ZoqApi* a = tk.api;
  if (ui.clicked) {
    // Any click sets focus to whether it landed in the box, and game input is updated only when
    // that changes.
    const int focused = b.contains(ui.mouse_x, ui.mouse_y);
    if (focused != sp.search_focused) {
      sp.search_focused = focused;
      tk_update_game_input();
    }
  }
  // Typing reaches the filter only while focused; a change refilters and sends the list back to
  // the top.
  if (sp.search_focused && TK_OFFERS(text_input) && edit_filter(a->text_input())) {
    refilter();
    sp.scroll_target = 0;
  }
  zoq_ui_round_rect(a, b.x, b.y, b.w, b.h, b.h / 2, kCard);
  // The focus ring stands 4 px outside the box, rounded concentrically.
  if (sp.search_focused) zoq_ui_round_frame(a, b.x - 4, b.y - 4, b.w + 8, b.h + 8, b.h / 2 + 4, 2, kRing);
  const float text_w = b.w - 32;
  if (sp.filter[0]) draw_fitted(b.x + 16, b.y + 10, 14, 0, 0, kWhite, sp.filter, text_w);
  else draw_fitted(b.x + 16, b.y + 10, 14, 0, 0, kGrey, "Search vehicles and weapons\xE2\x80\xA6", text_w);
  // The caret blinks, shown for 15 frames and hidden for 15.
  if (sp.search_focused && (a->frame() / 15) % 2 == 0) {
    const float typed = sp.filter[0] ? measure(14, 0, 0, sp.filter) : 0;
    // Held at the text width, so a long filter, drawn shortened, keeps the caret inside the box.
    a->rect(b.x + 17 + fminf(typed, text_w), b.y + 11, 1, 14, kWhite);
  }
}

struct Grid {
  Box list;
  int columns;
  float card_w, preview_h, card_h, content_h;
};

Grid grid(const Box& list) {
  // Three columns from 520 px, one below 300, else two.
  Grid g{list, list.w >= 520 ? 3 : list.w < 300 ? 1 : 2, 0, 0, 0, 0};
  // 14 px on the right are kept for the scroll bar and 8 px separate cards: a 592 px list gives
  // (592 - 14 - 16) / 3 = 187.33 per card.
  g.card_w = (list.w - 14 - 8 * (g.columns - 1)) / g.columns;
  g.preview_h = 0.55f * g.card_w;
  g.card_h = g.preview_h + 58;
  // Rows round up, and each counts its card plus an 8 px gap.
  const int rows = (sp.shown_count + g.columns - 1) / g.columns;
  g.content_h = rows * (g.card_h + 8);
  return g;
}

// Wheel and scroll-bar drag move the target; the offset eases towards it.
void scroll(const Grid& g, TkUi& ui) {
  const Box& l = g.list;
  // The wheel moves 90 px a step, only over the list and only if nothing took it this frame.
  if (ui.wheel != 0 && !ui.wheel_used && l.contains(ui.mouse_x, ui.mouse_y)) {
    sp.scroll_target -= 90 * ui.wheel;
    ui.wheel_used = 1;
    if (TK_OFFERS(consume_wheel)) tk.api->consume_wheel();
  }
  const float max_scroll = g.content_h > l.h ? g.content_h - l.h : 0;
  if (max_scroll > 0) {
    // The thumb shows the visible share of the track, at least 30 px: a 400 px list over 1600 px
    // of content gives 100.
    const float thumb_h = fmaxf(l.h * l.h / g.content_h, 30), travel = l.h - thumb_h;
    const Box bar{l.x + l.w - 10, l.y, 10, l.h};
    const float thumb_y = l.y + travel * sp.scroll / max_scroll;
    if (ui.clicked && bar.contains(ui.mouse_x, ui.mouse_y)) {
      const bool on_thumb = ui.mouse_y >= thumb_y && ui.mouse_y < thumb_y + thumb_h;
      ui.dragging = 1;
      // A click on the thumb keeps the point it was grabbed at; elsewhere on the bar the thumb
      // centres on the pointer.
      ui.drag_offset = on_thumb ? ui.mouse_y - thumb_y : thumb_h / 2;
    }
    // The thumb's top maps linearly to the scroll; a travel of 0 is skipped so nothing divides by
    // it.
    if (ui.dragging && ui.down && travel > 0)
      sp.scroll_target = (ui.mouse_y - ui.drag_offset - l.y) / travel * max_scroll;
    zoq_ui_round_rect(tk.api, bar.x, thumb_y, bar.w, thumb_h, 5, ui.dragging ? kWhite : kGrey);
  }
  // Clamped after every input; the offset then closes 35% of the gap each pass and snaps once
  // within half a pixel, so a 100 px gap first moves 35.
  sp.scroll_target = fminf(fmaxf(sp.scroll_target, 0), max_scroll);
  const float d = sp.scroll_target - sp.scroll;
  sp.scroll = fabsf(d) < 0.5f ? sp.scroll_target : sp.scroll + 0.35f * d;
}

void preview(int entry, const Box& b, bool hovered, float spin) {
  const ZoqApi* a = tk.api;
  // Vehicles draw their model, turning with the spin while hovered and held at 35 otherwise.
  if (entry < kWeaponBase) return a->draw_vehicle(entry, b.x, b.y, b.w, b.h, hovered ? spin : 35);
  // Weapons shrink to 88%, centred, unless hovered.
  const float k = hovered ? 1 : 0.88f, w = b.w * k, h = b.h * k;
  if (TK_OFFERS(draw_weapon_icon) &&
      a->draw_weapon_icon(entry - kWeaponBase, b.x + (b.w - w) / 2, b.y + (b.h - h) / 2, w, h))
    return;
  // With no icon drawn, a centred label stands in.
  const float tw = measure(14, 0, 0, "Weapon");
  zoq_ui_draw_text(a, b.x + (b.w - tw) / 2, b.y + b.h / 2 - 7, 14, 0, 0, kGrey, "Weapon");
}

// One card; true when it was clicked.
bool card(int entry, const Box& c, const Grid& g, const TkUi& ui, float spin) {
  const Box& l = g.list;
  const Box pickable{l.x, l.y, l.w - 14, l.h};
  // Hover also needs the pointer inside the list less the scroll-bar strip, so cards clipped off
  // or under the bar are not picked.
  const bool hovered = c.contains(ui.mouse_x, ui.mouse_y) && pickable.contains(ui.mouse_x, ui.mouse_y);
  zoq_ui_round_rect(tk.api, c.x, c.y, c.w, c.h, 16, hovered ? kCardHover : kCard);
  preview(entry, {c.x + 4, c.y + 4, c.w - 8, g.preview_h - 8}, hovered, spin);
  const bool weapon = entry >= kWeaponBase;
  const int number = weapon ? entry - kWeaponBase : entry;
  const char* name = weapon ? weapon_name(number) : tk.api->vehicle_name(number);
  char caption[32];
  snprintf(caption, sizeof caption, weapon ? "Weapon %d" : "Vehicle %d", number);
  draw_fitted(c.x + 12, c.y + g.preview_h + 8, 14, 0, 0, kWhite, name ? name : "?", c.w - 24);
  draw_fitted(c.x + 12, c.y + g.preview_h + 32, 10, 0.05f, 2, kGrey, caption, c.w - 24);
  return hovered && ui.clicked;
}

void cards(const Grid& g, const TkUi& ui, float spin) {
  const ZoqApi* a = tk.api;
  const Box& l = g.list;
  // Cards are clipped to the list; the zero-size clip afterwards removes it.
  a->set_clip(l.x, l.y, l.w, l.h);
  int clicked = -1;
  for (int i = 0; i < sp.shown_count; ++i) {
    const Box c{l.x + (i % g.columns) * (g.card_w + 8), l.y + (i / g.columns) * (g.card_h + 8) - sp.scroll,
                g.card_w, g.card_h};
    // Cards wholly outside the list are skipped.
    if (c.y + c.h <= l.y || c.y >= l.y + l.h) continue;
    if (card(sp.shown[i], c, g, ui, spin)) clicked = sp.shown[i];
  }
  if (sp.shown_count == 0) draw_fitted(l.x, l.y + 8, 14, 0, 0, kGrey, "Nothing matches.", l.w);
  a->set_clip(0, 0, 0, 0);
  // Spawning waits until the loop and the clip are done, so one click spawns one entry.
  if (clicked >= 0) spawn(clicked);
}

void footer(const Box& p) {
  const float y = p.y + p.h - 40;
  hline(p.x, y, p.w);
  // A message shows until frame message_until, then the key help comes back.
  if (tk.message[0] && (uint32_t)tk.api->frame() < tk.message_until)
    draw_fitted(p.x + 16, y + 13, 12, 0, 0, kWhite, tk.message, p.w - 32);
  else
    draw_fitted(p.x + 16, y + 13, 12, 0, 0, kGrey,
                "Click: spawn  \xC2\xB7  Enter: first match  \xC2\xB7  Q / E: switch weapon  \xC2\xB7  Esc: close",
                p.w - 32);
}

}  // namespace

int tk_spawner_open() { return sp.open; }
int tk_search_focused() { return sp.search_focused; }

void tk_reset_spawner() {
  sp.open = sp.search_focused = 0;
  sp.filter[0] = 0;
  sp.shown_count = 0;
  sp.scroll = sp.scroll_target = 0;
}

// Game input is off while the search takes typing or the free camera is on.
void tk_update_game_input() { tk.api->set_game_input((sp.open && sp.search_focused) || tk.cam_on ? 0 : 1); }

void tk_toggle_spawner() {
  if (sp.open) sp.open = sp.search_focused = 0;
  else open_panel();
  tk_update_game_input();
}

void tk_open_spawner_button(void*) {
  open_panel();
  tk_update_game_input();
}

void tk_close_spawner() {
  sp.open = sp.search_focused = 0;
  tk_update_game_input();
}

// Return spawns the top of the list, if any, and ends typing either way, giving the keys back.
void tk_spawn_first_match() {
  if (sp.shown_count > 0) spawn(sp.shown[0]);
  sp.search_focused = 0;
  tk_update_game_input();
}

void tk_draw_spawner(TkUi& ui, float spin) {
  const ZoqApi* a = tk.api;
  const Box p = panel_box();
  // The panel's area claims the mouse when that slot is offered.
  if (TK_OFFERS(claim_mouse_rect)) a->claim_mouse_rect(p.x, p.y, p.w, p.h);
  zoq_ui_shadow(a, p.x, p.y, p.w, p.h);
  zoq_ui_round_rect(a, p.x, p.y, p.w, p.h, 16, kPanel);
  zoq_ui_round_frame(a, p.x, p.y, p.w, p.h, 16, 1, kLine);
  // After a close click the rest of the panel is skipped for this pass.
  if (!header(p, ui)) return;
  const Box search{p.x + 24, p.y + 40 + 24, p.w - 48, 36};
  search_box(search, ui);
  // The list runs from 16 px under the search down to 52 px above the panel's bottom, clear of the
  // 40 px footer.
  const float list_top = search.y + search.h + 16;
  const Grid g = grid({p.x + 24, list_top, p.w - 48, p.y + p.h - 52 - list_top});
  // Scroll updates before the cards are placed, so this pass draws at the eased offset.
  scroll(g, ui);
  cards(g, ui, spin);
  footer(p);
}
