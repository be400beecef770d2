// Every fixed text of the page, as stored (the style sheet puts some of them
// in capitals). Texts from outside (file names, versions, paths, errors) are
// never kept here: they come with the data.

export const PRODUCT = 'ZOQ-Native Dizoda';
export const VERSION = '0.5.0';
export const GAME_VERSION = '4.4.243';
export const WBY_VERSION = '2.4.379';
export const INSTALL_FOLDER_NAME = 'NHB Lantern Quarter PC';
export const ENHANCEMENTS = 'Enhancements';
export const CANCELLED = 'Cancelled.';
export const SEP = ' \u00b7 ';

export const T = {
  minimize: 'Minimize',
  close: 'Close',
  logoAlt: 'ZOQ-Native, the PC port',
  notice: 'This is a development build without the game inside. Get the Dizoda from the Releases page to port an APK.',
  dropOverlay: 'Drop to port it',

  dropHere: 'Drop your APK here',
  orClick: 'or click to choose it',
  steps: [
    { n: '1', title: 'Drop your APK', text: `NHB: Lantern Quarter for Android, version ${GAME_VERSION}.` },
    { n: '2', title: 'Port it', text: 'The game files go into a new folder. Takes a minute.' },
    { n: '3', title: 'Play', text: 'Start NHBZOQ.exe, or the shortcut on your desktop.' },
  ],

  checking: 'Checking ',

  summary: (version, files, size) => `NHB: Lantern Quarter ${version}${SEP}${files} files${SEP}needs ${size}`,
  otherApk: 'Other APK',
  change: 'Change',
  portIt: 'Port it',
  installTo: 'Install to',
  withModkit: 'Enable mods (choose premade mods next)',
  shortcut: 'Shortcut on the desktop',

  modsHeading: 'Choose which mods to include',
  modsCount: (selected, available) => `${selected} of ${available} selected`,
  modsExplain: 'The mod menu (F4, or Start on a controller) is always included, so you can switch the chosen mods on and off in the game. Mods you leave out here are not copied.',
  selectAll: 'Select all',
  selectNone: 'Select none',
  back: 'Back',
  continue: 'Continue',
  noMods: 'This Dizoda carries no premade mods.',
  modsGroup: 'Premade mods',
  badgeCode: 'code',
  badgeTextures: (n) => `${n} textures`,

  offerHeading: 'Enhancements: optional 3D characters',
  offerText: `This mod needs an extra Westbay Yarns APK for its 3D people to work. Choose your own Android version ${WBY_VERSION} APK to import the models, animations and textures.`,
  offerSkipNote: 'You can skip this. The third-person camera and lighting still work with Lantern Quarter\u2019 original sprites. Imported people use WBY appearances, including Marlo as the player.',
  skip3d: 'Skip 3D characters',
  okayChoose: 'Okay, choose APK',

  wbyHeading: 'Import Westbay Yarns characters',
  wbyLead: 'Choose Westbay Yarns for Android ',
  wbyChoose: 'Choose WBY APK',
  wbyDropHint: 'You can also drop the WBY APK here.',
  wbyChecking: 'Checking the package, version and character archive\u2026',
  wbyValid: `Westbay Yarns ${WBY_VERSION} verified. Its character assets will be imported into Enhancements.`,
  skip: 'Skip',
  importAndPort: 'Import and port',

  porting: 'Porting',
  sizeOf: (done, total) => `${done} of ${total}`,
  about: (eta) => `${SEP}about ${eta} left`,
  into: 'Into ',
  cancel: 'Cancel',

  readyToPlay: 'Ready to play',
  shortcutWritten: `${SEP}shortcut on your desktop`,
  play: 'Play',
  showFolder: 'Show folder',
  portAnother: 'Port another APK',

  errorHeading: 'That did not work',
  tryAgain: 'Try again',
  chooseAnother: 'Choose another APK',
  startOver: 'Start over',

  footer: 'Uses your own copy of the game: nothing from Brightforge is downloaded or included. A fan project, not affiliated with Brightforge Games or Corvane.',
  source: 'Source',
  chat: 'Discord',
  maker: 'Maker',
};

export const PICKERS = {
  game: { title: 'Choose your NHB: Lantern Quarter APK', directory: false, filters: [{ name: 'Android app', extensions: ['apk'] }] },
  wby: { title: `Choose your Westbay Yarns ${WBY_VERSION} APK`, directory: false, filters: [{ name: 'Android app', extensions: ['apk'] }] },
  folder: { title: 'Where should the game go?', directory: true, filters: [] },
};

// The three addresses the footer opens; the shell opens no others.
export const LINKS = {
  source: 'https://zoq-native.example.org/source',
  chat: 'https://zoq-native.example.org/chat-invite',
  maker: 'https://zoq-native.example.org/',
};
