// Every text of the reader screen, in one table.

export const TEXTS = {
  opening: "책을 여는 중…",
  openFailed: (reason: string) => `PDF를 열 수 없어요.\n${reason}`,
  titleReading: (title: string) => `Leafwend — ${title}`,
  title: "Leafwend",
  coverOn: "표지 단독: 켬",
  coverOff: "표지 단독: 끔",
  coverTooltip: "표지를 오른쪽에 혼자 둘지 정해요 — 좌우 쪽이 어긋나 보이면 눌러 보세요",
  hintApple:
    "클릭 · ←/→ · 스와이프: 넘기기    ⌘ +/− · 핀치: 확대 (확대 중 드래그로 이동, ⌘0: 원래대로)    Home/End: 처음/끝    ⌘F: 찾기    ⌃⌘F: 전체 화면",
  hint: "클릭 · ←/→ · 휠: 넘기기    Ctrl +/− · Ctrl+휠: 확대 (확대 중 드래그로 이동, Ctrl+0: 원래대로)    Home/End: 처음/끝    Ctrl+F: 찾기    F11: 전체 화면",
  findCount: (ordinal: number, count: number) => `${count}개 중 ${ordinal}번째`,
  findSearching: (searched: number, pageCount: number) => `찾는 중… ${searched}/${pageCount}쪽`,
  findNone: "찾지 못했어요",
  findNoText: "이 책에는 찾을 글자가 없어요",
};
