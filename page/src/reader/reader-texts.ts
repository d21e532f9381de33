// Every text of the reader screen, in one table.

const NAVIGATION_HINT = "    F9: 목차    G: 쪽 모아보기    Ctrl+G: 쪽 번호로 가기";
const NAVIGATION_HINT_APPLE = "    F9: 목차    G: 쪽 모아보기    ⌘G: 쪽 번호로 가기";

export const TEXTS = {
  opening: "책을 여는 중…",
  openFailed: (reason: string) => `PDF를 열 수 없어요.\n${reason}`,
  /** The reader cancelled the password dialog. */
  passwordCancelled: "암호가 있는 PDF예요",
  titleReading: (title: string) => `Leafwend — ${title}`,
  title: "Leafwend",
  coverOn: "표지 단독: 켬",
  coverOff: "표지 단독: 끔",
  layoutMenu: "보기",
  layoutRightToLeft: "오른쪽에서 왼쪽으로",
  layoutOnePage: "한 쪽씩 보기",
  layoutShift: "이 쪽부터 짝 다시 맞추기",
  layoutCover: "표지 단독",
  layoutTrim: "여백 자르기",
  nightPages: "밤 모드",
  coverTooltip: "표지를 오른쪽에 혼자 둘지 정해요 — 좌우 쪽이 어긋나 보이면 눌러 보세요",
  hintApple:
    "클릭 · ←/→ · 스와이프: 넘기기    ⌘ +/− · 핀치: 확대 (확대 중 드래그로 이동, ⌘0: 원래대로)    Home/End: 처음/끝    ⌘F: 찾기    ⌃⌘F: 전체 화면    R/O/P/C: 오른쪽부터 · 한 쪽씩 · 짝 맞추기 · 표지" +
    NAVIGATION_HINT_APPLE,
  hint: "클릭 · ←/→ · 휠: 넘기기    Ctrl +/− · Ctrl+휠: 확대 (확대 중 드래그로 이동, Ctrl+0: 원래대로)    Home/End: 처음/끝    Ctrl+F: 찾기    F11: 전체 화면    R/O/P/C: 오른쪽부터 · 한 쪽씩 · 짝 맞추기 · 표지" +
    NAVIGATION_HINT,
  outline: "목차",
  outlineNone: "목차가 없는 책이에요",
  outlineTooltip: "목차 (F9)",
  outlineUntitled: "(제목 없음)",
  overview: "쪽 모아보기",
  overviewTooltip: "쪽 모아보기 (G)",
  overviewPage: (page: number) => `${page}쪽`,
  gotoTooltip: "눌러서 쪽 번호로 가기 (Ctrl+G)",
  gotoField: "갈 쪽 번호",
  gotoInvalid: (pageCount: number) => `1–${pageCount}쪽 사이로 적어 주세요`,
  findCount: (ordinal: number, count: number) => `${count}개 중 ${ordinal}번째`,
  findSearching: (searched: number, pageCount: number) => `찾는 중… ${searched}/${pageCount}쪽`,
  findNone: "찾지 못했어요",
  findNoText: "이 책에는 찾을 글자가 없어요",
  /** A search waits on recognising scanned pages. */
  findReading: (searched: number, pageCount: number) => `글자 읽는 중… ${searched}/${pageCount}쪽`,
  /** Counted over the pages that need recognition. */
  ocrProgress: (recognised: number, needing: number) => `글자 인식 ${recognised}/${needing}쪽`,
  ocrPaused: (recognised: number, needing: number) => `글자 인식 멈춤 ${recognised}/${needing}쪽`,
  ocrMissing: "글자 인식에 필요한 파일이 없어요",
  ocrPauseTooltip: "눌러서 글자 인식 멈추기",
  ocrResumeTooltip: "눌러서 글자 인식 다시 하기",
};
