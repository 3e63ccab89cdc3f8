// KEYBOARD: key codes from the console, and the large-digit strings and number entry field.
#pragma once

#include <cstdint>

// Key codes: the character code, or 128 plus the scan code of an extended key.
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyUp = 200;
constexpr int kKeyLeft = 203;
constexpr int kKeyRight = 205;
constexpr int kKeyDown = 208;

int GetKey();
void ClearKey();
void SetKeyRate(std::int8_t rate, std::int8_t delay);

void DrawString(std::int16_t x, std::int16_t y, std::uint8_t* string, std::uint8_t* charset,
                std::int8_t mode);
int GetField(std::int16_t x, std::int16_t y, std::uint8_t* string, std::uint8_t* charset,
             std::int16_t width);
