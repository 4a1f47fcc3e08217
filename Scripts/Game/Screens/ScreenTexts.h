// The screens' fixed texts: label prefixes, number formats, unit texts and
// the line texts of the later screens, one block per screen, named after
// the role. Plain literals; a screen passes what it shows through the
// glyph-offset encoders (Scripts/Game/Boot/GlyphOffsetEncoder.h), so the
// game's bitmap fonts draw it in their styled glyphs. Constants, any thread.
#pragma once

namespace Kelvandor::ScreenTexts
{
// The race main panel: distances and hit counts with thousands separators,
// the distance followed by its unit.
inline constexpr const char* NumberFormat = "N0";
inline constexpr const char* DistanceUnit = " m";

// The song progress bar: the track marker glyph (50004, UTF-8), drawn as it
// is, then the song's number in two digits.
inline constexpr const char* TrackNumberPrefix = "\xEC\x8D\x94";
inline constexpr const char* TrackNumberFormat = "00";

// The track progress panel: the step numbers, plain.
inline constexpr const char* StepNumberFormat = "0";

// The item and progress panel: the price joined to the coin glyph (50012),
// the level's value and its next-level marker (50007) apart, the top
// level's text (words range), and its error lines.
inline constexpr const char* PriceJoin = " ";
inline constexpr const char* LevelValueSeparator = "/";
inline constexpr const char* LastLevelText = "MAX";
inline constexpr const char* ItemIndexOutsideLog =
    "ItemProgressPanel: no racer of the catalogue at index ";
// The colour popup's warning for a palette text that is not six hexadecimal
// digits, and its line for a tap on a locked colour.
inline constexpr const char* BadPaletteEntryLog =
    "ColourSelectionPopup: a palette colour is not six hexadecimal digits, shown white: ";
inline constexpr const char* LockedSwatchLog = "ColourSelectionPopup: buying the colour ";
// The progress steps: the gain's sign (separators range) and the end line.
inline constexpr const char* GainPrefix = "+";
inline constexpr const char* ProgressAnimationDoneLog =
    "ItemProgressPanel: the levels gained were shown";
inline constexpr const char* ItemWithoutRecordLog =
    "ItemProgressPanel: no racer record in the progress for ";

// --- Social services, the leaderboard listener and the profile logger ---

// The text a share sends beside the share image.
inline constexpr const char* ShareMessage = "Racing to the beat in Kelvandor! Can you beat my run?";
// The persistent data folder's three files. The share image is also the file
// a share sends: one name, so the share never points at a file no one wrote.
inline constexpr const char* ShareImageFileName = "KelvandorShare.jpg";
inline constexpr const char* ScreenshotFileName = "KelvandorScreenshot.png";
// Joins the persistent data folder and a file name.
inline constexpr const char* PathSeparator = "/";
inline constexpr const char* NoPersistentFolderText = "There is no persistent data folder here";
inline constexpr const char* GameCenterSignedInLog = "Social: Game Center sign-in succeeded";
inline constexpr const char* GameCenterSignInFailedLog = "Social: Game Center sign-in failed";
inline constexpr const char* ShareImageFailedLog = "Social: the share image was not written: ";

// LeaderboardListener's lines.
inline constexpr const char* ScoreReportLogA = "Leaderboard: reporting score ";
inline constexpr const char* ScoreReportLogB = " to ";
inline constexpr const char* ScoreReportedLog = "Leaderboard: score reported";
inline constexpr const char* ScoreReportFailedLog = "Leaderboard: score report failed";
inline constexpr const char* LeaderboardCountLog = "Leaderboard: leaderboards loaded: ";
inline constexpr const char* LeaderboardFirstIdLog = "Leaderboard: first id ";
inline constexpr const char* LeaderboardFirstRankLog = "Leaderboard: first rank ";
inline constexpr const char* LeaderboardFirstScoreLog = "Leaderboard: first score ";
inline constexpr const char* LeaderboardFoundLog = "Leaderboard: found ";
inline constexpr const char* LoginReportLogA = "Profile: login with provider ";
inline constexpr const char* LoginReportLogB = ", success ";
inline constexpr const char* ProfileInitializedLog = "Profile: initialized";
inline constexpr const char* ProfileLoginStartedLog = "Profile: login started";
inline constexpr const char* ProfileLogoutFinishedLog = "Profile: logout finished";
inline constexpr const char* ProfileShareFinishedLog = "Profile: share finished";
inline constexpr const char* ProfileShareStartedLog = "Profile: share started";
inline constexpr const char* ProfileLeaderboardsShownLog = "Profile: leaderboards shown";

// ProfileEventListener's line: the user name, then the flag.
inline constexpr const char* ProfileLogTextA = "Profile event: user ";
inline constexpr const char* ProfileLogTextB = ", success ";

// The screen base's menu suspension in a scene without a race camera rig.
inline constexpr const char* NoRigMenuNotSuspendedLog =
    "No race camera rig in the scene: the menu is not suspended";
inline constexpr const char* NoRigMenuNotRestoredLog =
    "No race camera rig in the scene: the menu is not restored";

// The meter segments display: the sparkle's second system, and the log when
// no tutorial panel takes its down hint.
inline constexpr const char* SegmentSparkleChildName = "SparkleSecond";
inline constexpr const char* NoTutorialPanelHintLog =
    "No tutorial panel in the scene: the down-swipe hint is not shown";

// The meter ring display's full state.
inline constexpr const char* MeterRingFullLog = "Meter ring: full";
inline constexpr const char* MeterRingFullEndedLog = "Meter ring: full state ended";

// --- The tutorial panel ---

// The nine lines, in the order they are shown.
inline constexpr const char* TutorialLines[9] = {
    "Welcome to the track!",
    "The music drives the race: follow its beat.",
    "Swipe left to move one lane to the left.",
    "Catch the notes! Swipe right to move back.",
    "Watch out for the blocks. Swipe up to jump over them.",
    "Every note you catch fills the meter.",
    "A lit segment is a boost waiting for you.",
    "Swipe down to spend it on a boost!",
    "You are ready. Here comes the first song!",
};
// The hint object's children: the four trails and the one kept on.
inline constexpr const char* TutorialHintLeftName = "HintLeft";
inline constexpr const char* TutorialHintRightName = "HintRight";
inline constexpr const char* TutorialHintUpName = "HintUp";
inline constexpr const char* TutorialHintDownName = "HintDown";
inline constexpr const char* TutorialHintKeepName = "HintMarker";
inline constexpr const char* TutorialLeftSwipeLog = "Tutorial: left swipe done";
inline constexpr const char* TutorialRightSwipeLog = "Tutorial: right swipe done";
inline constexpr const char* TutorialDownSwipeLog = "Tutorial: down swipe done";
inline constexpr const char* TutorialMeterNotesLog =
    "Tutorial: practice notes for the first meter step: ";
inline constexpr const char* TutorialNoMeterPerHitLog =
    "Tutorial: RaceContext.meterPerHit is 0 or below; no practice notes for the meter";

// The recorder panel (a developer panel, plain texts): its open and close
// lines, the idle texts, and the joins of the play time ("Play 1:05.50 /
// 183.20 s") and of the last marked beat ("Beat 1:05.50").
inline constexpr const char* RecorderOpenLog = "RecorderPanel: open ";
inline constexpr const char* RecorderCloseLog = "RecorderPanel: closed ";
inline constexpr const char* RecorderPlayIdleText = "Play --";
inline constexpr const char* RecorderMarkIdleText = "Beat --";
inline constexpr const char* RecorderPlayPrefix = "Play ";
inline constexpr const char* RecorderLengthJoin = " / ";
inline constexpr const char* RecorderPlaySuffix = " s";
inline constexpr const char* RecorderMarkPrefix = "Beat ";
inline constexpr const char* RecorderMarkSuffix = "";
inline constexpr const char* RecorderSourceLog = "RecorderPanel: source ";
inline constexpr const char* RecorderClipLog = "RecorderPanel: clip ";

// --- The results screen ---

// The six captions (words range): distance, notes, blocks, refills, best
// combo, score.
inline constexpr const char* ResultsCaptions[6] = {
    "DISTANCE", "NOTES", "BLOCKS", "REFILLS", "BEST COMBO", "SCORE",
};
// The statistics and the counter's starting text; the count's own format
// (thousands apart) while it runs and at its end.
inline constexpr const char* ResultsNumberFormat = "0";
inline constexpr const char* ResultsCountFormat = "N0";
// After the new-best glyph (50008) and after the video reward's coin glyph
// (50012).
inline constexpr const char* NewBestSeparator = " ";
inline constexpr const char* VideoRewardSeparator = " ";
// The link button's web address: a setting of the game.
inline constexpr const char* GameWebAddress = "https://kelvandor.example/";
inline constexpr const char* ResultsPauseLog = "ResultsScreen: the count pauses for the video";
inline constexpr const char* ResultsResumeLog = "ResultsScreen: the count resumes";
inline constexpr const char* ResultsSequencesLogA = "ResultsScreen: show sequence ";
inline constexpr const char* ResultsSequencesLogB = ", score sequence ";
inline constexpr const char* ResultsNoSequenceText = "none";
inline constexpr const char* ResultsPausedText = "paused";
inline constexpr const char* ResultsPlayingText = "playing";

// --- Currency texts (the reward popups and the message popups) ---

// A currency's colour tag: the opening text, its RRGGBBAA digits, the tag's
// close; the end text closes the coloured run. The separator stands between
// the encoded amount and the currency's name.
inline constexpr const char* CurrencyColourOpen = "<color=#";
inline constexpr const char* CurrencyColourTagClose = ">";
inline constexpr const char* CurrencyColourEnd = "</color>";
inline constexpr const char* CurrencyNameSeparator = " ";

// --- The reward popups (bonus reward, reward received, currency reward) ---

// The lines' words (the labels' range), the join between the two rewards of
// the both line (it ends the first coloured run and breaks the line), and
// the currency reward popup's message.
inline constexpr const char* RewardMessage = "YOU EARNED ";
inline constexpr const char* RewardSecondMessage = "AND ";
inline constexpr const char* RewardJoin = "</color>\n";
inline constexpr const char* CurrencyRewardMessage = "YOU RECEIVED ";
// --- The menu panels: mode tabs, navigation, buttons, currency bar, links ---

// The mode tabs' lock mark: the child of the first entry's tint graphic.
inline constexpr const char* ModeTabLockChildName = "Lock";
inline constexpr const char* ModeTabNoTrackRecordLog =
    "ModeTabsPanel: no mode-1 record of track 1; the first tab stays locked";
// The open and close lines of the navigation, button and link panels; each
// is followed by the panel's text form (its object name and class).
inline constexpr const char* PageButtonsOpenLog = "PageButtonsScreen: open ";
inline constexpr const char* PageButtonsCloseLog = "PageButtonsScreen: close ";
inline constexpr const char* PlayMenuOpenLog = "PlayMenuPanel: open ";
inline constexpr const char* PlayMenuCloseLog = "PlayMenuPanel: close ";
inline constexpr const char* PlayButtonOpenLog = "PlayButtonPanel: open ";
inline constexpr const char* PlayButtonCloseLog = "PlayButtonPanel: close ";
inline constexpr const char* MenuLinksListenersLog = "MenuLinksPanel: listeners added";
inline constexpr const char* MenuLinksOpenLog = "MenuLinksPanel: open ";
inline constexpr const char* MenuLinksCloseLog = "MenuLinksPanel: close ";

// The track details: the title above the artist (both lower-cased in the
// names range), the best score and the price in the numbers range behind
// the note glyph (50003) and before the marker glyph (50013), both joined
// with PriceJoin; the buy and bad-index lines.
inline constexpr const char* TrackTitleJoin = "\n";
inline constexpr const char* TrackBuyLog = "TrackDetailPanel: buying track ";
inline constexpr const char* TrackDetailBadIndexLog =
    "TrackDetailPanel: no track in the catalogue, the progress or the records at index ";
// The song carousel: its selection line and the error of a strip that the
// content pool could not fill.
inline constexpr const char* CarouselSelectLog = "SongCarouselScreen: track confirmed ";
inline constexpr const char* CarouselNoItemLog =
    "SongCarouselScreen: the content pool has no track item for track index ";

// The track record, rank-up and notice popups: their words (each through the
// words range) and the joins between them, drawn as they are; the rank's
// name between the rank line's words is the tier's name, upper-cased.
inline constexpr const char* TrackRecordJoin = " ";
inline constexpr const char* TrackRecordLabel = "RECORD";
inline constexpr const char* NoTrackRecordLog =
    "TrackRecordPopup: no record of the current mode for track ";
inline constexpr const char* RankLineLead = "NEW RANK";
inline constexpr const char* RankLineJoin = " ";
inline constexpr const char* RankLineTail = "REACHED";
inline constexpr const char* NoRankBadgeLog = "RankBadges: no badge for rank ";
inline constexpr const char* NoticeLine1 = "THANK YOU";
inline constexpr const char* NoticeLine2 = "FOR RACING";
inline constexpr const char* NoticeLine3 = "SEE YOU ON THE TRACK";
inline constexpr const char* NoticeLineJoin = "\n";

// The reward message popup: the leads of its reward line (two rewards, one
// reward) and the separator between the two pieces, drawn as they are; the
// bonus line's header: markup, a word (words range), a separator, the
// factor (numbers range) and the closing markup before the doubled piece.
inline constexpr const char* RewardPairLead = "";
inline constexpr const char* RewardPairSeparator = " ";
inline constexpr const char* RewardSingleLead = "";
inline constexpr const char* BonusHeaderOpen = "<b>";
inline constexpr const char* BonusHeaderWord = "WATCH AND GET";
inline constexpr const char* BonusHeaderSeparator = " ";
inline constexpr const char* BonusHeaderFactor = "2";
inline constexpr const char* BonusHeaderClose = "x</b>\n";

// The level unlock popup: the number lines' prefix before the encoded
// two-digit number (plain glyphs), the unlock line (its word encoded +40000, the joining and closing
// texts plain), the price's join before the coin glyph (50012) and its
// closing text, and the lines of a show without its neighbours.
inline constexpr const char* UnlockNumberPrefix = "No. ";
inline constexpr const char* UnlockLineWord = "UNLOCK LEVEL";
inline constexpr const char* UnlockLineJoin = " ";
inline constexpr const char* UnlockLineClose = " NOW!";
inline constexpr const char* UnlockPriceJoin = " ";
inline constexpr const char* UnlockPriceClose = "";
inline constexpr const char* UnlockNoCarouselLog =
    "LevelUnlockPopup: no item carousel in the scene: no model preview";
inline constexpr const char* UnlockNoItemLog =
    "LevelUnlockPopup: the progress holds no level unlock item: nothing is bought";

// The coin purchase popup: the item and amount lines' words (words range),
// the price's join before the coin glyph (50012) and its closing text, the
// show's log line and the error of a price text that is not a number.
inline constexpr const char* CoinPurchaseItemWord = "GET ";
inline constexpr const char* CoinPurchaseAmountWord = "BUY ";
inline constexpr const char* CoinPurchasePriceJoin = " ";
inline constexpr const char* CoinPurchasePriceClose = "";
inline constexpr const char* CoinPurchaseLogA = "CoinPurchasePopup: item ";
inline constexpr const char* CoinPurchaseLogB = ", amount ";
inline constexpr const char* CoinPurchaseLogC = ", price ";
inline constexpr const char* CoinPurchaseBadPriceText =
    "CoinPurchasePopup: the price is not a number: ";

// The continue offer: the price in the numbers range, its join, the marker
// glyph (50013) and its closing text; the line of a count without a
// rewarded-ad controller.
inline constexpr const char* ContinuePriceJoin = " ";
inline constexpr const char* ContinuePriceClose = "";
inline constexpr const char* ContinueNoAdControllerLog =
    "ContinueOfferScreen: no rewarded-ad controller in the scene: the count does not run";
// --- The settings popup ---

// Settings of the game: the support mail and the web page, both under the
// reserved ".invalid" domain so that no real host is ever asked. A mail link
// is the scheme, the address, the subject separator, the escaped subject,
// the body separator and the escaped body; the engine's URL escaping writes
// a space as "+", which mail programs keep, so "+" becomes "%20".
inline constexpr const char* SupportMailAddress = "support@kelvandor.invalid";
inline constexpr const char* SettingsWebAddress = "https://www.kelvandor.invalid/";
inline constexpr const char* MailLinkScheme = "mailto:";
inline constexpr const char* MailSubjectSeparator = "?subject=";
inline constexpr const char* MailBodySeparator = "&body=";
inline constexpr const char* UrlEscapeFrom = "+";
inline constexpr const char* UrlEscapeTo = "%20";
inline constexpr const char* VersionPrefix = "Version ";
inline constexpr const char* SettingsSignInLogA = "SettingsPopup: sign-in finished, provider ";
inline constexpr const char* SettingsSignInLogB = ", success ";
inline constexpr const char* SettingsNoCatalogueLog =
    "SettingsPopup: no catalogue is loaded: the version line has no version";
inline constexpr const char* SettingsNoPlayerRecordLog =
    "SettingsPopup: no player record: the switches keep their places";
inline constexpr const char* SettingsNoGameAudioLog =
    "SettingsPopup: no game audio in the scene: the sound switch changes nothing";
inline constexpr const char* SettingsNoLaneInputLog =
    "SettingsPopup: no lane input in the scene: the swipe switch changes nothing";
// The collection popup: the tile prefab and its lock child, the three
// grids' names, the count's separator (separators range) and the line of a
// grid the content pool runs out of tiles for, before the grid's name.
inline constexpr const char* CollectionTilePrefabName = "CollectionTile";
inline constexpr const char* CollectionLockChildName = "Lock";
inline constexpr const char* CollectionItemGridName = "ItemGrid";
inline constexpr const char* CollectionGoalGridNameA = "GoalGridA";
inline constexpr const char* CollectionGoalGridNameB = "GoalGridB";
inline constexpr const char* CollectionSlashMark = "/";
inline constexpr const char* CollectionNoTileLog =
    "CollectionPopup: the content pool has no more tiles for the grid ";
// The letter-spacing effect: the rich-text tag pattern (an opening "<", no
// "<" or ">" inside, a closing ">"; the effect passes only lines holding a
// "<" to the matcher, so any pattern here must start with it), its warning
// without a text component
// and for a spacing that is not a finite number.
inline constexpr const char* LetterSpacingTagPattern = "<[^<>]*>";
inline constexpr const char* LetterSpacingNoTextLog =
    "LetterSpacing: no Text component on this object: nothing is spaced";
inline constexpr const char* LetterSpacingNotFiniteLog =
    "LetterSpacing: the spacing must be a finite number, kept at ";

// The texture scroller: the texture property it scrolls unless told another,
// and its error on an object without a renderer.
inline constexpr const char* ScrolledTextureName = "_MainTex";
inline constexpr const char* ScrollerNoRendererLog =
    "TextureScroller: no renderer on this object: nothing scrolls";
// The video offer widget's line for a scene without the rewarded-ad controller.
inline constexpr const char* VideoOfferNoAdControllerLog =
    "VideoOfferWidget: no rewarded-ad controller in the scene: the offer stays where it is";

// The video reward popup: the method its wake schedules to switch the startup
// object off, and the offer label's separator and amount format (the amount
// then goes to the numbers' range).
inline constexpr const char* VideoRewardHideStartupMethod = "HideStartupObject";
inline constexpr const char* VideoRewardLabelSeparator = " ";
inline constexpr const char* VideoRewardAmountFormat = "0";

} // namespace Kelvandor::ScreenTexts
