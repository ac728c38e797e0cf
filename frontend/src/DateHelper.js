const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

// Days between each weekday (0 Sunday ... 6 Saturday) and the Monday on or before it.
const WEEK_START = [6, 0, 1, 2, 3, 4, 5];

const pad = (value) => String(value).padStart(2, '0');

const DAY_FORMAT = ['fr-FR', { weekday: 'long', day: 'numeric', month: 'long' }];

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const isLeap = (year) => year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);

// Reads "YYYY-MM-DD" naming a real day of the (proleptic Gregorian) calendar, the form the
// stores write; any other text gives null. Such a text reads as midnight UTC of that day, and
// every year of four digits prints back in four digits, so it is its own UTC day key.
function canonicalDay(text) {
  if (text.length !== 10 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45) return null;
  let year = 0;
  let month = 0;
  let day = 0;
  for (let i = 0; i < 10; i++) {
    if (i === 4 || i === 7) continue;
    const digit = text.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return null;
    if (i < 4) year = year * 10 + digit;
    else if (i < 7) month = month * 10 + digit;
    else day = day * 10 + digit;
  }
  if (month < 1 || month > 12 || day < 1) return null;
  const last = month === 2 && isLeap(year) ? 29 : MONTH_DAYS[month - 1];
  return day <= last ? text : null;
}

// Calendar fields in the order amounts are applied, with their UTC and local accessors.
const FIELDS = [
  ['years', 'FullYear'],
  ['months', 'Month'],
  ['days', 'Date'],
  ['hours', 'Hours'],
  ['minutes', 'Minutes'],
  ['seconds', 'Seconds'],
  ['milliseconds', 'Milliseconds'],
];

function addFields(date, amounts, utc) {
  const zone = utc ? 'UTC' : '';
  for (const [unit, field] of FIELDS) {
    const amount = Number(amounts?.[unit]) || 0;
    if (amount) date[`set${zone}${field}`](date[`get${zone}${field}`]() + amount);
  }
}

function timeOf(value) {
  if (value instanceof DateHelper) return value.date.getTime();
  if (value instanceof Date) return value.getTime();
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return Date.parse(value);
  return new Date(value).getTime();
}

export default class DateHelper {
  constructor(value, local = false) {
    this.local = Boolean(local);
    this.date = new Date(value ? timeOf(value) : Date.now());
  }

  clone() {
    return new DateHelper(new Date(this.date.getTime()), this.local);
  }

  add(amounts) {
    return this.local ? this.addLocal(amounts) : this.addUTC(amounts);
  }

  addLocal(amounts) {
    addFields(this.date, amounts, false);
    return this;
  }

  addUTC(amounts) {
    addFields(this.date, amounts, true);
    return this;
  }

  toInputDate() {
    return this.local ? this.toInputDateLocal() : this.toInputDateUTC();
  }

  toInputDateUTC() {
    return this.date.toISOString().slice(0, 10);
  }

  toInputDateLocal() {
    const d = this.date;
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  }

  toInputDatetime() {
    return this.local ? this.toInputDatetimeLocal() : this.toInputDatetimeUTC();
  }

  toInputDatetimeUTC() {
    return this.date.toISOString().slice(0, 16);
  }

  toInputDatetimeLocal() {
    const d = this.date;
    return `${this.toInputDateLocal()}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
  }

  toLocaleDateString(locale, options) {
    return this.date.toLocaleDateString(
      locale,
      options ?? { year: 'numeric', month: '2-digit', day: '2-digit' },
    );
  }

  // Texts are deliberately not read as dates here.
  diff(other) {
    let time;
    if (!other) time = Date.now();
    else if (other instanceof DateHelper) time = other.date.getTime();
    else if (other instanceof Date) time = other.getTime();
    else if (typeof other === 'number') time = other;
    else time = NaN;
    return Math.abs(this.date.getTime() - time);
  }

  since(value) {
    return typeof value !== 'number' || Number.isNaN(value) ? '' : Math.floor(value);
  }

  daysSince(other) {
    return this.since(this.diff(other) / DAY);
  }

  hoursSince(other) {
    return this.since(this.diff(other) / HOUR);
  }

  minutesSince(other) {
    return this.since(this.diff(other) / MINUTE);
  }

  secondsSince(other) {
    return this.since(this.diff(other) / SECOND);
  }

  // Always the local day, in French, whatever `local` says.
  format() {
    return DateHelper.dayFormatter()(this);
  }

  // format() for many days: making the formatter costs as much as hundreds of uses of it.
  static dayFormatter() {
    const formatter = new Intl.DateTimeFormat(...DAY_FORMAT);
    return (helper) => formatter.format(helper.date);
  }

  // The UTC day key of a text, as new DateHelper(text).toInputDateUTC() gives it, or null when
  // the text reads as no instant; a day key in its canonical form is taken as it is, unparsed.
  static utcDayKey(text) {
    const canonical = canonicalDay(text);
    if (canonical !== null) return canonical;
    const helper = new DateHelper(text);
    return Number.isNaN(helper.date.getTime()) ? null : helper.toInputDateUTC();
  }

  // Here 0 is the epoch, not the current instant.
  isInRange(from, to) {
    const read = (value) => (value === 0 ? 0 : new DateHelper(value).date.getTime());
    const time = this.date.getTime();
    return read(from) <= time && time < read(to);
  }

  isToday() {
    return this.isSameDay();
  }

  isSameDay(value) {
    return this.toInputDate() === new DateHelper(value).toInputDateUTC();
  }

  toDate() {
    this.date.setUTCHours(0, 0, 0, 0);
    return this;
  }

  // The weekday is read in the local zone on purpose: west of UTC, midnight UTC is
  // still the previous local day, so weeks there run Tuesday to Monday in day keys.
  getFirstDayOfWeek() {
    this.toDate();
    const back = WEEK_START[this.date.getDay()];
    this.date.setTime(this.date.getTime() - back * DAY);
    return this;
  }

  getFirstDayOfMonth() {
    this.toDate();
    this.date.setUTCDate(1);
    return this;
  }

  // new Array rejects a negative or fractional count with a RangeError.
  getArrayOfDays(count = 7) {
    const start = this.clone().toDate();
    return [...new Array(count).keys()].map((i) =>
      start.clone().add({ days: i }).toInputDate(),
    );
  }
}
