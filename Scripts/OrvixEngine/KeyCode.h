// OrvixEngine.KeyCode: the key codes of the scripting API. Every code the
// engine's key-name table names (Runtime/Services/Input/KeyNames.h) has an
// enumerator, named from that name with each word capitalised ("left shift"
// is LeftShift, "joystick 1 button 3" Joystick1Button3); the keypad keys
// are Keypad0 .. KeypadEquals, letters A .. Z (97-122), digits Digit0 ..
// Digit9 (48-57). Other punctuation keys have no name; their number still
// parses. Names parse ignoring case through the enumeration parse.
#pragma once

#include <cstdint>

// KEY(name, code) for every enumerator, in code order.
// clang-format off
#define ORVIX_KEY_CODES(KEY)                                                                       \
    KEY(None, 0) KEY(Backspace, 8) KEY(Tab, 9) KEY(Clear, 12) KEY(Return, 13) KEY(Pause, 19)      \
    KEY(Escape, 27) KEY(Space, 32) KEY(Digit0, 48) KEY(Digit1, 49) KEY(Digit2, 50) KEY(Digit3, 51)\
    KEY(Digit4, 52) KEY(Digit5, 53) KEY(Digit6, 54) KEY(Digit7, 55) KEY(Digit8, 56)               \
    KEY(Digit9, 57) KEY(A, 97) KEY(B, 98) KEY(C, 99) KEY(D, 100) KEY(E, 101) KEY(F, 102)          \
    KEY(G, 103) KEY(H, 104) KEY(I, 105) KEY(J, 106) KEY(K, 107) KEY(L, 108) KEY(M, 109)           \
    KEY(N, 110) KEY(O, 111) KEY(P, 112) KEY(Q, 113) KEY(R, 114) KEY(S, 115) KEY(T, 116)           \
    KEY(U, 117) KEY(V, 118) KEY(W, 119) KEY(X, 120) KEY(Y, 121) KEY(Z, 122) KEY(Delete, 127)      \
    KEY(World0, 160) KEY(World1, 161) KEY(World2, 162) KEY(World3, 163) KEY(World4, 164)          \
    KEY(World5, 165) KEY(World6, 166) KEY(World7, 167) KEY(World8, 168) KEY(World9, 169)          \
    KEY(World10, 170) KEY(World11, 171) KEY(World12, 172) KEY(World13, 173) KEY(World14, 174)     \
    KEY(World15, 175) KEY(World16, 176) KEY(World17, 177) KEY(World18, 178) KEY(World19, 179)     \
    KEY(World20, 180) KEY(World21, 181) KEY(World22, 182) KEY(World23, 183) KEY(World24, 184)     \
    KEY(World25, 185) KEY(World26, 186) KEY(World27, 187) KEY(World28, 188) KEY(World29, 189)     \
    KEY(World30, 190) KEY(World31, 191) KEY(World32, 192) KEY(World33, 193) KEY(World34, 194)     \
    KEY(World35, 195) KEY(World36, 196) KEY(World37, 197) KEY(World38, 198) KEY(World39, 199)     \
    KEY(World40, 200) KEY(World41, 201) KEY(World42, 202) KEY(World43, 203) KEY(World44, 204)     \
    KEY(World45, 205) KEY(World46, 206) KEY(World47, 207) KEY(World48, 208) KEY(World49, 209)     \
    KEY(World50, 210) KEY(World51, 211) KEY(World52, 212) KEY(World53, 213) KEY(World54, 214)     \
    KEY(World55, 215) KEY(World56, 216) KEY(World57, 217) KEY(World58, 218) KEY(World59, 219)     \
    KEY(World60, 220) KEY(World61, 221) KEY(World62, 222) KEY(World63, 223) KEY(World64, 224)     \
    KEY(World65, 225) KEY(World66, 226) KEY(World67, 227) KEY(World68, 228) KEY(World69, 229)     \
    KEY(World70, 230) KEY(World71, 231) KEY(World72, 232) KEY(World73, 233) KEY(World74, 234)     \
    KEY(World75, 235) KEY(World76, 236) KEY(World77, 237) KEY(World78, 238) KEY(World79, 239)     \
    KEY(World80, 240) KEY(World81, 241) KEY(World82, 242) KEY(World83, 243) KEY(World84, 244)     \
    KEY(World85, 245) KEY(World86, 246) KEY(World87, 247) KEY(World88, 248) KEY(World89, 249)     \
    KEY(World90, 250) KEY(World91, 251) KEY(World92, 252) KEY(World93, 253) KEY(World94, 254)     \
    KEY(World95, 255) KEY(Keypad0, 256) KEY(Keypad1, 257) KEY(Keypad2, 258) KEY(Keypad3, 259)     \
    KEY(Keypad4, 260) KEY(Keypad5, 261) KEY(Keypad6, 262) KEY(Keypad7, 263) KEY(Keypad8, 264)     \
    KEY(Keypad9, 265) KEY(KeypadPeriod, 266) KEY(KeypadDivide, 267) KEY(KeypadMultiply, 268)      \
    KEY(KeypadMinus, 269) KEY(KeypadPlus, 270) KEY(KeypadEnter, 271) KEY(KeypadEquals, 272)       \
    KEY(Up, 273) KEY(Down, 274) KEY(Right, 275) KEY(Left, 276) KEY(Insert, 277) KEY(Home, 278)    \
    KEY(End, 279) KEY(PageUp, 280) KEY(PageDown, 281) KEY(F1, 282) KEY(F2, 283) KEY(F3, 284)      \
    KEY(F4, 285) KEY(F5, 286) KEY(F6, 287) KEY(F7, 288) KEY(F8, 289) KEY(F9, 290) KEY(F10, 291)   \
    KEY(F11, 292) KEY(F12, 293) KEY(F13, 294) KEY(F14, 295) KEY(F15, 296) KEY(Numlock, 300)       \
    KEY(CapsLock, 301) KEY(ScrollLock, 302) KEY(RightShift, 303) KEY(LeftShift, 304)              \
    KEY(RightCtrl, 305) KEY(LeftCtrl, 306) KEY(RightAlt, 307) KEY(LeftAlt, 308) KEY(RightCmd, 309)\
    KEY(LeftCmd, 310) KEY(LeftSuper, 311) KEY(RightSuper, 312) KEY(AltGr, 313) KEY(Compose, 314)  \
    KEY(Help, 315) KEY(PrintScreen, 316) KEY(SysReq, 317) KEY(Break, 318) KEY(Menu, 319)          \
    KEY(Power, 320) KEY(Euro, 321) KEY(Undo, 322) KEY(Mouse0, 323) KEY(Mouse1, 324)               \
    KEY(Mouse2, 325) KEY(Mouse3, 326) KEY(Mouse4, 327) KEY(Mouse5, 328) KEY(Mouse6, 329)          \
    KEY(JoystickButton0, 330) KEY(JoystickButton1, 331) KEY(JoystickButton2, 332)                 \
    KEY(JoystickButton3, 333) KEY(JoystickButton4, 334) KEY(JoystickButton5, 335)                 \
    KEY(JoystickButton6, 336) KEY(JoystickButton7, 337) KEY(JoystickButton8, 338)                 \
    KEY(JoystickButton9, 339) KEY(JoystickButton10, 340) KEY(JoystickButton11, 341)               \
    KEY(JoystickButton12, 342) KEY(JoystickButton13, 343) KEY(JoystickButton14, 344)              \
    KEY(JoystickButton15, 345) KEY(JoystickButton16, 346) KEY(JoystickButton17, 347)              \
    KEY(JoystickButton18, 348) KEY(JoystickButton19, 349) KEY(Joystick1Button0, 350)              \
    KEY(Joystick1Button1, 351) KEY(Joystick1Button2, 352) KEY(Joystick1Button3, 353)              \
    KEY(Joystick1Button4, 354) KEY(Joystick1Button5, 355) KEY(Joystick1Button6, 356)              \
    KEY(Joystick1Button7, 357) KEY(Joystick1Button8, 358) KEY(Joystick1Button9, 359)              \
    KEY(Joystick1Button10, 360) KEY(Joystick1Button11, 361) KEY(Joystick1Button12, 362)           \
    KEY(Joystick1Button13, 363) KEY(Joystick1Button14, 364) KEY(Joystick1Button15, 365)           \
    KEY(Joystick1Button16, 366) KEY(Joystick1Button17, 367) KEY(Joystick1Button18, 368)           \
    KEY(Joystick1Button19, 369) KEY(Joystick2Button0, 370) KEY(Joystick2Button1, 371)             \
    KEY(Joystick2Button2, 372) KEY(Joystick2Button3, 373) KEY(Joystick2Button4, 374)              \
    KEY(Joystick2Button5, 375) KEY(Joystick2Button6, 376) KEY(Joystick2Button7, 377)              \
    KEY(Joystick2Button8, 378) KEY(Joystick2Button9, 379) KEY(Joystick2Button10, 380)             \
    KEY(Joystick2Button11, 381) KEY(Joystick2Button12, 382) KEY(Joystick2Button13, 383)           \
    KEY(Joystick2Button14, 384) KEY(Joystick2Button15, 385) KEY(Joystick2Button16, 386)           \
    KEY(Joystick2Button17, 387) KEY(Joystick2Button18, 388) KEY(Joystick2Button19, 389)           \
    KEY(Joystick3Button0, 390) KEY(Joystick3Button1, 391) KEY(Joystick3Button2, 392)              \
    KEY(Joystick3Button3, 393) KEY(Joystick3Button4, 394) KEY(Joystick3Button5, 395)              \
    KEY(Joystick3Button6, 396) KEY(Joystick3Button7, 397) KEY(Joystick3Button8, 398)              \
    KEY(Joystick3Button9, 399) KEY(Joystick3Button10, 400) KEY(Joystick3Button11, 401)            \
    KEY(Joystick3Button12, 402) KEY(Joystick3Button13, 403) KEY(Joystick3Button14, 404)           \
    KEY(Joystick3Button15, 405) KEY(Joystick3Button16, 406) KEY(Joystick3Button17, 407)           \
    KEY(Joystick3Button18, 408) KEY(Joystick3Button19, 409) KEY(Joystick4Button0, 410)            \
    KEY(Joystick4Button1, 411) KEY(Joystick4Button2, 412) KEY(Joystick4Button3, 413)              \
    KEY(Joystick4Button4, 414) KEY(Joystick4Button5, 415) KEY(Joystick4Button6, 416)              \
    KEY(Joystick4Button7, 417) KEY(Joystick4Button8, 418) KEY(Joystick4Button9, 419)              \
    KEY(Joystick4Button10, 420) KEY(Joystick4Button11, 421) KEY(Joystick4Button12, 422)           \
    KEY(Joystick4Button13, 423) KEY(Joystick4Button14, 424) KEY(Joystick4Button15, 425)           \
    KEY(Joystick4Button16, 426) KEY(Joystick4Button17, 427) KEY(Joystick4Button18, 428)           \
    KEY(Joystick4Button19, 429) KEY(Joystick5Button0, 430) KEY(Joystick5Button1, 431)             \
    KEY(Joystick5Button2, 432) KEY(Joystick5Button3, 433) KEY(Joystick5Button4, 434)              \
    KEY(Joystick5Button5, 435) KEY(Joystick5Button6, 436) KEY(Joystick5Button7, 437)              \
    KEY(Joystick5Button8, 438) KEY(Joystick5Button9, 439) KEY(Joystick5Button10, 440)             \
    KEY(Joystick5Button11, 441) KEY(Joystick5Button12, 442) KEY(Joystick5Button13, 443)           \
    KEY(Joystick5Button14, 444) KEY(Joystick5Button15, 445) KEY(Joystick5Button16, 446)           \
    KEY(Joystick5Button17, 447) KEY(Joystick5Button18, 448) KEY(Joystick5Button19, 449)           \
    KEY(Joystick6Button0, 450) KEY(Joystick6Button1, 451) KEY(Joystick6Button2, 452)              \
    KEY(Joystick6Button3, 453) KEY(Joystick6Button4, 454) KEY(Joystick6Button5, 455)              \
    KEY(Joystick6Button6, 456) KEY(Joystick6Button7, 457) KEY(Joystick6Button8, 458)              \
    KEY(Joystick6Button9, 459) KEY(Joystick6Button10, 460) KEY(Joystick6Button11, 461)            \
    KEY(Joystick6Button12, 462) KEY(Joystick6Button13, 463) KEY(Joystick6Button14, 464)           \
    KEY(Joystick6Button15, 465) KEY(Joystick6Button16, 466) KEY(Joystick6Button17, 467)           \
    KEY(Joystick6Button18, 468) KEY(Joystick6Button19, 469) KEY(Joystick7Button0, 470)            \
    KEY(Joystick7Button1, 471) KEY(Joystick7Button2, 472) KEY(Joystick7Button3, 473)              \
    KEY(Joystick7Button4, 474) KEY(Joystick7Button5, 475) KEY(Joystick7Button6, 476)              \
    KEY(Joystick7Button7, 477) KEY(Joystick7Button8, 478) KEY(Joystick7Button9, 479)              \
    KEY(Joystick7Button10, 480) KEY(Joystick7Button11, 481) KEY(Joystick7Button12, 482)           \
    KEY(Joystick7Button13, 483) KEY(Joystick7Button14, 484) KEY(Joystick7Button15, 485)           \
    KEY(Joystick7Button16, 486) KEY(Joystick7Button17, 487) KEY(Joystick7Button18, 488)           \
    KEY(Joystick7Button19, 489) KEY(Joystick8Button0, 490) KEY(Joystick8Button1, 491)             \
    KEY(Joystick8Button2, 492) KEY(Joystick8Button3, 493) KEY(Joystick8Button4, 494)              \
    KEY(Joystick8Button5, 495) KEY(Joystick8Button6, 496) KEY(Joystick8Button7, 497)              \
    KEY(Joystick8Button8, 498) KEY(Joystick8Button9, 499) KEY(Joystick8Button10, 500)             \
    KEY(Joystick8Button11, 501) KEY(Joystick8Button12, 502) KEY(Joystick8Button13, 503)           \
    KEY(Joystick8Button14, 504) KEY(Joystick8Button15, 505) KEY(Joystick8Button16, 506)           \
    KEY(Joystick8Button17, 507) KEY(Joystick8Button18, 508) KEY(Joystick8Button19, 509)           \
    KEY(Joystick9Button0, 510) KEY(Joystick9Button1, 511) KEY(Joystick9Button2, 512)              \
    KEY(Joystick9Button3, 513) KEY(Joystick9Button4, 514) KEY(Joystick9Button5, 515)              \
    KEY(Joystick9Button6, 516) KEY(Joystick9Button7, 517) KEY(Joystick9Button8, 518)              \
    KEY(Joystick9Button9, 519) KEY(Joystick9Button10, 520) KEY(Joystick9Button11, 521)            \
    KEY(Joystick9Button12, 522) KEY(Joystick9Button13, 523) KEY(Joystick9Button14, 524)           \
    KEY(Joystick9Button15, 525) KEY(Joystick9Button16, 526) KEY(Joystick9Button17, 527)           \
    KEY(Joystick9Button18, 528) KEY(Joystick9Button19, 529) KEY(Joystick10Button0, 530)           \
    KEY(Joystick10Button1, 531) KEY(Joystick10Button2, 532) KEY(Joystick10Button3, 533)           \
    KEY(Joystick10Button4, 534) KEY(Joystick10Button5, 535) KEY(Joystick10Button6, 536)           \
    KEY(Joystick10Button7, 537) KEY(Joystick10Button8, 538) KEY(Joystick10Button9, 539)           \
    KEY(Joystick10Button10, 540) KEY(Joystick10Button11, 541) KEY(Joystick10Button12, 542)        \
    KEY(Joystick10Button13, 543) KEY(Joystick10Button14, 544) KEY(Joystick10Button15, 545)        \
    KEY(Joystick10Button16, 546) KEY(Joystick10Button17, 547) KEY(Joystick10Button18, 548)        \
    KEY(Joystick10Button19, 549) KEY(Joystick11Button0, 550) KEY(Joystick11Button1, 551)          \
    KEY(Joystick11Button2, 552) KEY(Joystick11Button3, 553) KEY(Joystick11Button4, 554)           \
    KEY(Joystick11Button5, 555) KEY(Joystick11Button6, 556) KEY(Joystick11Button7, 557)           \
    KEY(Joystick11Button8, 558) KEY(Joystick11Button9, 559) KEY(Joystick11Button10, 560)          \
    KEY(Joystick11Button11, 561) KEY(Joystick11Button12, 562) KEY(Joystick11Button13, 563)        \
    KEY(Joystick11Button14, 564) KEY(Joystick11Button15, 565) KEY(Joystick11Button16, 566)        \
    KEY(Joystick11Button17, 567) KEY(Joystick11Button18, 568) KEY(Joystick11Button19, 569)
// clang-format on

namespace OrvixEngine
{
// Declares the key codes as a 32-bit enumeration built from one list macro, which hands each name
// and code pair to whatever macro it is given. The registration in KeyCode.cpp expands the same
// list, so a key added there reaches both the enumerators and the registered names, in the same
// order. Codes rise strictly and no two names share one, but there are gaps: F15 is 296 and
// Numlock is 300. Because the underlying type is fixed, a number without a name, such as 44, can
// still be cast to KeyCode and keeps its value. A zero-initialised KeyCode equals None.
enum class KeyCode : std::int32_t
{
// Turns one list entry into an enumerator: KEY(LeftShift, 304) becomes "LeftShift = 304," and the
// comma left after the last entry is legal in an enumeration. Each value is written out instead of
// counted up from its neighbour, so inserting or removing an entry never renumbers the others. The
// name is neither quoted nor pasted here, so a macro of the same name that is defined at this
// point (X11's headers define None, for instance) would be replaced first and break the
// declaration. The helper is undefined right after use, while the list macro stays defined for
// KeyCode.cpp.
#define ORVIX_KEY_CODE_ENUMERATOR(name, code) name = code,
    // The joystick codes follow a pattern that new entries must keep: button b of joystick n is
    // 330 + 20 * n + b, with n = 0 for the JoystickButton names that carry no joystick number.
    // Joystick1Button3 is 330 + 20 + 3 = 353 and Joystick11Button19 is 330 + 220 + 19 = 569, the
    // highest code. Twenty buttons per joystick fill each block completely, so a twenty-first
    // would collide with the next joystick's button 0. In the list, every row but the last needs
    // its closing backslash, and a // comment inside it would swallow the rows that follow.
    ORVIX_KEY_CODES(ORVIX_KEY_CODE_ENUMERATOR)
#undef ORVIX_KEY_CODE_ENUMERATOR
};
} // namespace OrvixEngine
